// The whole program's start without an audio subsystem, on the null platform
// with the real media tree, in a child process, since start-up belongs to the
// process. (The screen flow itself is pinned by the golden replays.)
#include "support/game_test.h"
#include "support/session.h"
#include "test_paths.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>

namespace {

constexpr unsigned child_time_limit_s = 60;

// PLAY, two scene frames, OPTIONS, and QUIT.
constexpr const char *every_screen = R"(
play program
wait 0: tap return
wait 2: tap escape
wait 3: tap down, tap return
wait 4: tap escape
wait 5: tap escape
)";

[[noreturn]] void start_without_audio()
{
    alarm(child_time_limit_s);
    std::filesystem::current_path(test_paths::source_dir);
    fake::audio_subsystem_fails = true;
    const session::script script = session::parse(every_screen);
    session::player player(script);
    fake::on_delay = [&player] { player.next(); };
    player.start();
    const int status = fake::run_program();
    std::fprintf(stderr, "status %d after %zu waits: audio %s, %d audio calls, jump %s, title tune %s\n",
                 status, fake::delays.size(), use_audio ? "on" : "off", fake::audio_calls,
                 snd_jump ? "loaded" : "empty", mus_title ? "loaded" : "empty");
    std::exit(0);
}

TEST(SilentStart, WithoutAnAudioSubsystemTheGameWarnsOnceAndMakesNoAudioCall)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(start_without_audio(), ::testing::ExitedWithCode(0),
                "^Warning: Cannot init audio:\nno sound hardware in this test\n"
                "status 0 after 6 waits: audio off, 0 audio calls, jump empty, title tune empty\n$");
}

}   // namespace
