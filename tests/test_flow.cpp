// The whole program on the null platform with the real media tree: the
// screen flow from start-up to QUIT, and a start without an audio subsystem.
// Each runs in a child process, since start-up belongs to the process.
#include "support/game_test.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::string joined(const std::vector<std::string> &entries)
{
    std::string text;
    for (const std::string &entry : entries) {
        text += (text.empty() ? "" : ", ") + entry;
    }
    return text;
}

// The scripted player acts whenever the game waits: the menu's idle pause
// and the scene's frame pacing. Each entry is what it does at that wait.
// A game that misses a step of the script would wait for the player forever.
constexpr unsigned child_time_limit_s = 60;

[[noreturn]] void play_through_every_screen()
{
    alarm(child_time_limit_s);
    std::filesystem::current_path(SOURCE_DIR);
    const std::vector<std::vector<SDLKey>> at_each_wait = {
        {SDLK_UP, SDLK_ESCAPE},               // 1: menu chose OPTIONS; then tick and leave
        {SDLK_DOWN, SDLK_DOWN, SDLK_RETURN},  // 2: menu again: CREDITS
        {},                                   // 3: the choice takes effect
        {SDLK_RETURN},                        // 4: the menu is back at PLAY
        {},                                   // 5: PLAY takes effect
        {SDLK_ESCAPE},                        // 6: the scene's first frame is paced
        {},                                   // 7: second frame, which ends the scene
        {SDLK_UNKNOWN},                       // 8: menu: the window's close request
    };
    std::size_t wait = 0;
    fake::on_delay = [&] {
        if (wait < at_each_wait.size()) {
            queue(at_each_wait[wait]);
        }
        ++wait;
    };
    press(SDLK_DOWN);
    press(SDLK_RETURN);
    char program[] = "demo";
    char *argv[] = {program, nullptr};
    const int status = SDL_main(1, argv);
    std::fprintf(stderr, "flow: %s\n", joined(fake::audio_log).c_str());
    SDL_Quit();   // as the game's exit handler does: no audio thread outlives the library
    std::exit(status);
}

TEST(ScreenFlow, MenuOptionsCreditsPlayAndQuitEachStartTheirScreenAfresh)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string expected =
        "flow: play menuitem, start tune title, halt music, "                  // OPTIONS
        "play menuitem, "                                                    // options screen
        "start tune title, play menuitem, play menuitem, halt music, "       // CREDITS
        "start tune title, halt music, "                                     // PLAY, fresh at the top
        "play gong, start tune game, halt channels, halt music, "            // two scene frames
        "start tune title, halt music\n";                                    // the close request: QUIT
    EXPECT_EXIT(play_through_every_screen(), ::testing::ExitedWithCode(0), "^" + expected + "$");
}

[[noreturn]] void start_without_audio()
{
    alarm(child_time_limit_s);
    std::filesystem::current_path(SOURCE_DIR);
    fake::audio_subsystem_fails = true;
    setup(0, nullptr);
    fake::on_delay = [] { press(SDLK_ESCAPE); };
    press(SDLK_DOWN);
    press(SDLK_RETURN);
    menuloop();
    demoloop();
    std::fprintf(stderr, "audio %s, %d audio calls, jump %s, title tune %s\n", use_audio ? "on" : "off",
                 fake::audio_calls, snd_jump ? "loaded" : "empty", mus_title ? "loaded" : "empty");
    std::exit(0);
}

TEST(SilentStart, WithoutAnAudioSubsystemTheGameWarnsOnceAndMakesNoAudioCall)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(start_without_audio(), ::testing::ExitedWithCode(0),
                "^Warning: Cannot init audio:\nno sound hardware in this test\n"
                "audio off, 0 audio calls, jump empty, title tune empty\n$");
}

} // namespace
