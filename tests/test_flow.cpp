// The whole program's start without an audio subsystem, on the null platform
// with the real media tree, in a child process, since start-up belongs to the
// process. (The screen flow itself is pinned by the golden replays.)
#include "support/game_test.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>

namespace {

constexpr unsigned child_time_limit_s = 60;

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
