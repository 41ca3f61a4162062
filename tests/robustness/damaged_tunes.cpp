// Damaged tunes through the real mixer: start-up loads the title tune from a
// damaged file, the menu's own call starts it, and the disk audio driver
// records what is heard. A tune that did not load must be silence, one that
// did must be heard; nothing may crash or hang while the mixer plays it.
#include "game.h"
#include "support/media_tree.h"
#include "support/mixer_leak.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

namespace {

[[noreturn]] void listen_to_title_tune(const media_tree &tree)
{
    alarm(60);
    const std::string recording = (tree / "heard.raw").string();
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", recording.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "5", 1);
    std::filesystem::current_path(tree.root());
    setup(0, nullptr);
    for (int i = 0; i < 40; ++i) {   // the menu's idle upkeep, on the real clock
        keep_tune_playing(mus_title);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Mix_HaltMusic();
    SDL_Delay(50);   // a few more buffers of whatever follows, then read what reached the file
    const std::string heard = tree.bytes("heard.raw");
    const bool sound = heard.find_first_not_of('\0') != std::string::npos;
    std::fprintf(stderr, "title tune %s, %s\n", mus_title != nullptr ? "loaded" : "empty",
                 heard.size() < 4096 ? "nothing recorded"
                 : sound             ? "heard"
                                     : "silence");
    SDL_Quit();   // as the game's exit handler does: no audio thread outlives the library
    std::exit(0);
}

TEST(DamagedTunes, ATuneThatDidNotLoadIsSilenceAndOneThatDidIsHeard)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const full_leak_stacks stacks;
    const char *path = "music/diplomatic-intro.mod";
    struct tune_case {
        const char *what;
        std::function<void(const media_tree &)> damage;
        const char *outcome;
    };
    const tune_case cases[] = {
        {"whole", [](const media_tree &) {}, "loaded, heard"},
        {"empty", [path](const media_tree &t) { t.write(path, ""); }, "empty, silence"},
        {"garbage", [path](const media_tree &t) { t.write(path, std::string(70000, '\x5a')); },
         "empty, silence"},
        {"a picture", [path](const media_tree &t) { t.write(path, t.bytes("images/sparkles.png")); },
         "empty, silence"},
        {"header only", [path](const media_tree &t) { t.write(path, t.bytes(path).substr(0, 1084)); },
         "empty, silence"},
        {"half",
         [path](const media_tree &t) {
             const auto b = t.bytes(path);
             t.write(path, b.substr(0, b.size() / 2));
         },
         "empty, silence"},
        {"last sample bytes gone",
         [path](const media_tree &t) {
             const auto b = t.bytes(path);
             t.write(path, b.substr(0, b.size() - 12));
         },
         "loaded, heard"},
    };
    for (const tune_case &c : cases) {
        media_tree tree;
        c.damage(tree);
        EXPECT_EXIT(listen_to_title_tune(tree), ::testing::ExitedWithCode(0),
                    std::string("(^|\n)title tune ") + c.outcome +
                        "\n$")   // after the disk driver's own notice
            << c.what;
    }
}

}   // namespace
