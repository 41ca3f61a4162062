// Start-up against real media trees, whole and damaged: what loads, what is
// reported, and how the process ends. Each case runs in a child process of
// its own, since start-up ends the process on failure.
#include "game.h"
#include "support/child_process.h"
#include "support/headless.h"
#include "support/installed_game.h"
#include "support/media_tree.h"
#include "test_paths.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Runs start-up in `tree` with the given audio driver; on success reports
// what came of it on stderr and exits 0.
[[noreturn]] void start_up_in(const media_tree &tree, const char *audio_driver)
{
    setenv("SDL_AUDIODRIVER", audio_driver, 1);
    fs::current_path(tree.root());
    setup(0, nullptr);
    std::fprintf(stderr, "started: audio %s, jump %s, gong %s, title tune %s, game tune %s\n",
                 use_audio ? "on" : "off", snd_jump ? "loaded" : "empty", snd_gong ? "loaded" : "empty",
                 mus_title ? "loaded" : "empty", mus_game ? "loaded" : "empty");
    SDL_Quit();   // as the game's exit handler does: no audio thread outlives the library
    std::exit(0);
}

// How a start-up in a child process ended, and what it said on stderr.
struct outcome {
    int status = -1;
    std::string said;
};

outcome start_up_outcome(const media_tree &tree, const char *audio_driver)
{
    child::process p = child::process::run({}, [&]() -> int { start_up_in(tree, audio_driver); });
    const std::optional<child::ending> ending = p.wait();
    if (!ending) {
        return {-1, "still starting after " + std::to_string(child::patience.count()) + " s:\n" + p.err()};
    }
    return {ending->exited ? ending->code : 128 + ending->signal, p.err()};
}

class Startup : public ::testing::Test {
protected:
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
    media_tree tree;
};

TEST_F(Startup, TheWholeTreeLoadsEveryPictureSoundAndTune)
{
    EXPECT_EXIT(start_up_in(tree, "dummy"), ::testing::ExitedWithCode(0),
                "^started: audio on, jump loaded, gong loaded, title tune loaded, game tune loaded\n$");
}

TEST_F(Startup, TheFirstMissingImageInLoadOrderIsReported)
{
    struct damage {
        std::vector<std::string> missing;
        std::string reported;
    };
    const damage cases[] = {
        {{"images/right/crouch0.png"}, "images/right/crouch0.png"},
        {{"images/font-purple1.png"}, "images/font-purple1.png"},   // never drawn, still needed
        {{"images/left/jump6.png"}, "images/left/jump6.png"},
        {{"images/blocks/box.png", "images/left/idle1.png", "images/sparkles.png"}, "images/left/idle1.png"},
        {{"images/right/strike-charge.png"}, "images/right/strike-charge.png"},
    };
    for (const damage &d : cases) {
        media_tree damaged;
        for (const std::string &path : d.missing) {
            damaged.remove(path);
        }
        EXPECT_EXIT(start_up_in(damaged, "dummy"), ::testing::ExitedWithCode(1),
                    "^Error: Can't load " + d.reported + ":\n[^\n]+\n$")
            << d.reported;
    }
}

TEST_F(Startup, APictureThatIsNotAPngIsReportedLikeAMissingOne)
{
    tree.write("images/title-bkgd.png", "this is not a picture");
    EXPECT_EXIT(start_up_in(tree, "dummy"), ::testing::ExitedWithCode(1),
                "^Error: Can't load images/title-bkgd.png:\n[^\n]+\n$");
}

TEST_F(Startup, WithoutVideoNothingStarts)
{
    setenv("SDL_VIDEODRIVER", "no-such-video", 1);
    EXPECT_EXIT(start_up_in(tree, "dummy"), ::testing::ExitedWithCode(1),
                "^Error: Cannot init video:\n[^\n]+\n$");
    setenv("SDL_VIDEODRIVER", "dummy", 1);
}

// With an audio driver that does not exist, classic SDL 1.2 still starts its
// audio subsystem and the device then fails to open, which is fatal; SDL 1.2
// on SDL2 refuses to start the subsystem, so the game warns and runs silent.
// Both keep the game's contract; nothing else does.
TEST_F(Startup, WithNoUsableAudioDriverTheGameStopsAtTheDeviceOrRunsSilent)
{
    struct accepted {
        int status;
        std::regex said;
    };
    const accepted outcomes[] = {
        {1, std::regex("Error: Couldn't open audio!\n[^\n]+\n")},
        {0, std::regex("Warning: Cannot init audio:\n[^\n]+\n"
                       "started: audio off, jump empty, gong empty, title tune empty, game tune empty\n")},
    };
    const outcome o = start_up_outcome(tree, "no-such-audio");
    const bool one_of_them = std::any_of(std::begin(outcomes), std::end(outcomes), [&](const accepted &a) {
        return o.status == a.status && std::regex_match(o.said, a.said);
    });
    EXPECT_TRUE(one_of_them) << "status " << o.status << ", said:\n" << o.said;
}

TEST_F(Startup, AnAudioDeviceThatWillNotOpenIsFatalButOnlyAfterThePictures)
{
    setenv("SDL_DISKAUDIOFILE", "/nonexistent-folder/audio.raw", 1);
    EXPECT_EXIT(start_up_in(tree, "disk"), ::testing::ExitedWithCode(1),
                "^Error: Couldn't open audio!\n[^\n]+\n$");
    tree.remove("images/blocks/box.png");
    EXPECT_EXIT(start_up_in(tree, "disk"), ::testing::ExitedWithCode(1),
                "^Error: Can't load images/blocks/box.png:\n[^\n]+\n$");
    unsetenv("SDL_DISKAUDIOFILE");
}

TEST_F(Startup, MissingOrBrokenSoundsAndTunesSilenceOnlyThemselves)
{
    tree.remove("sounds/jump.wav");
    tree.write("sounds/gong.wav", "RIFF garbage");
    tree.remove("music/diplomatic-intro.mod");
    EXPECT_EXIT(start_up_in(tree, "dummy"), ::testing::ExitedWithCode(0),
                "^started: audio on, jump empty, gong empty, title tune empty, game tune loaded\n$");
}

// ---------------------------------------------------------------------------
// The real program, as a separate process.

// Starts `program` in `folder`; when `end_in_menu` is set, sends it SIGTERM
// once it catches that, as a logout would: the game then ends at its first
// event poll, in the menu, as a signalled program. Its ending, or nothing if
// it still ran after `child::patience`; `errors` gets its stderr.
std::optional<child::ending> run_program(const std::string &program, const fs::path &folder,
                                         const std::vector<std::string> &args, bool end_in_menu,
                                         std::string &errors)
{
    child::launch how;
    how.argv = {program};
    how.argv.insert(how.argv.end(), args.begin(), args.end());
    how.folder = folder;
    child::process p = child::process::start(how);
    // The game ends on SIGTERM at its next poll; waiting until it idles in its
    // menu proves start-up finished before the signal is sent.
    if (end_in_menu && p.wait_until_catching(SIGTERM) && p.wait_until_idle()) {
        p.send(SIGTERM);
    }
    const std::optional<child::ending> ending = p.wait();
    errors = p.err();
    return ending;
}

std::optional<child::ending> run_game(const fs::path &folder, const std::vector<std::string> &args,
                                      bool end_in_menu, std::string &errors)
{
    return run_program(test_paths::demo_binary, folder, args, end_in_menu, errors);
}

// Whatever its arguments, the game starts up to its menu, and a termination
// signal ends it there as a signalled program, with nothing said.
TEST(Program, TheGameReachesItsMenuWhateverTheArguments)
{
    media_tree tree;
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{}, {"--fullscreen", "-x", "level2"}}) {
        std::string errors;
        const std::optional<child::ending> ending = run_game(tree.root(), args, true, errors);
        ASSERT_TRUE(ending.has_value()) << "still running\n" << errors;
        EXPECT_EQ(ending->signal, SIGTERM) << ending->describe() << "\n" << errors;
        EXPECT_EQ(errors, "");
    }
}

TEST(Program, AMissingImageEndsTheGameWithStatusOne)
{
    media_tree tree;
    tree.remove("images/menu-bkgd.png");
    std::string errors;
    const std::optional<child::ending> ending = run_game(tree.root(), {}, false, errors);
    ASSERT_TRUE(ending.has_value()) << "still running\n" << errors;
    EXPECT_TRUE(ending->exited_with(1)) << ending->describe() << "\n" << errors;
    EXPECT_TRUE(errors.starts_with("Error: Can't load images/menu-bkgd.png:\n")) << errors;
}

// Installed, the launcher runs the game from its media folder, wherever it
// is started from.
TEST(Program, TheInstalledLauncherFindsTheGamesMedia)
{
    media_tree scratch;   // only for its folder
    const fs::path prefix = scratch.root() / "prefix";
    ASSERT_EQ(install_game_into(prefix), "");
    EXPECT_TRUE(fs::exists(prefix / "share/applications/sparkblade.desktop"));
    EXPECT_TRUE(fs::exists(prefix / "share/icons/hicolor/64x64/apps/sparkblade.png"));

    const fs::path elsewhere = scratch.root() / "elsewhere";   // no media here
    fs::create_directory(elsewhere);
    std::string errors;
    const std::optional<child::ending> ending =
        run_program((prefix / "bin/sparkblade").string(), elsewhere, {}, true, errors);
    ASSERT_TRUE(ending.has_value()) << "still running\n" << errors;
    EXPECT_EQ(ending->signal, SIGTERM) << ending->describe() << "\n"
                                       << errors;   // in the menu, not at start-up
}

}   // namespace

int main(int argc, char **argv)
{
    use_headless_drivers();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
