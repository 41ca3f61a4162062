// The real program's window on a real X server (Xvfb, 24-bit) of a 4K and of
// a 1024x768 screen: the window's size at the scale that fits (or the one
// asked for), the picture in it with every game pixel an exact square block of
// the very colours the game drew, and F11 and Alt+Return switching to
// fullscreen and back (the picture centred on black) without reaching the
// menu. Each case has an X server and a game of its own; keys are sent to the
// game's window as X key events.
#include <gtest/gtest.h>

#include "x_display.h"

#include <X11/keysym.h>

#include <cstdlib>
#include <string>

namespace {

// The game started on `display`, from the repository (where its media are),
// on the SDL 1.2 library under test, without sound.
child::process start_game(const x_server &display, const char *scale = nullptr)
{
    environment env = {{"DISPLAY", display.name()}, {"SDL_VIDEODRIVER", "x11"}, {"SDL_AUDIODRIVER", "dummy"}};
    if (const char *libraries = std::getenv("LD_LIBRARY_PATH")) {
        env["LD_LIBRARY_PATH"] = libraries;
    }
    if (scale != nullptr) {
        env["SPARKBLADE_SCALE"] = scale;
    }
    child::launch how;
    how.argv = {DEMO_BINARY};
    how.folder = SOURCE_DIR;
    how.set = env;
    how.only_set = true;
    return child::process::start(how);
}

// One case's X server of the given screen, the test's connection to it and
// the game on it.
struct game_on_x {
    x_server server;
    x_client client;
    child::process game;

    game_on_x(const char *screen, const char *scale)
        : server(screen), client(server), game(start_game(server, scale))
    {
    }

    // Waits until the screen shows `expected` (see x_client::shows); if it
    // never does, says what differed and what the game wrote.
    testing::AssertionResult shows(const picture &expected, int scale, bool fullscreen)
    {
        if (server.name().empty()) {
            return testing::AssertionFailure() << "Xvfb did not start";
        }
        if (client.wait_for([&] { return client.shows(expected, scale, fullscreen); })) {
            return testing::AssertionSuccess();
        }
        return testing::AssertionFailure() << client.describe(expected, scale, fullscreen) << game.err();
    }
};

struct window_case {
    const char *what;
    const char *screen;   // Xvfb's screen geometry
    const char *scale;    // SPARKBLADE_SCALE, or none
    int expected_scale;
};

// At start the window is the largest whole multiple of 640x480 that fits the
// screen, or the scale asked for, and shows the title menu exactly, each game
// pixel a block of that scale.
TEST(DesktopWindow, FitsTheScreenAndShowsEveryGamePixelAsAnExactBlock)
{
    const window_case cases[] = {
        {"a 3840x2160 screen", "3840x2160x24", nullptr, 4},
        {"a 1024x768 screen", "1024x768x24", nullptr, 1},
        {"scale 2 asked for on a 3840x2160 screen", "3840x2160x24", "2", 2},
    };
    const picture title = load_picture("docs/screens/title.png");
    for (const window_case &c : cases) {
        SCOPED_TRACE(c.what);
        game_on_x on(c.screen, c.scale);
        ASSERT_TRUE(on.shows(title, c.expected_scale, false));
        const window_box box = on.client.game_window();
        EXPECT_EQ(box.width, 640 * c.expected_scale);
        EXPECT_EQ(box.height, 480 * c.expected_scale);
    }
}

struct fullscreen_case {
    const char *what;
    const char *screen;
    const char *scale;
    int window_scale;
    int full_scale;
};

// F11 and Alt+Return switch to fullscreen (the picture at the largest scale
// that fits, centred, black around it) and back to the window, and reach no
// screen: afterwards the menu still has PLAY selected, Down twice selects
// CREDITS, and Return alone still confirms (OPTIONS opens its screen).
TEST(DesktopWindow, F11AndAltReturnSwitchFullscreenAndReachNoScreen)
{
    const fullscreen_case cases[] = {
        {"a 1024x768 screen", "1024x768x24", nullptr, 1, 1},
        {"a 3840x2160 screen, the window at scale 1", "3840x2160x24", "1", 1, 4},
    };
    const picture title = load_picture("docs/screens/title.png");
    const picture credits = load_picture("docs/screens/title-credits.png");
    const picture options = load_picture("docs/screens/options.png");
    for (const fullscreen_case &c : cases) {
        SCOPED_TRACE(c.what);
        game_on_x on(c.screen, c.scale);
        ASSERT_TRUE(on.shows(title, c.window_scale, false));

        const std::vector<std::vector<KeySym>> switches = {{XK_F11}, {XK_Alt_L, XK_Return}};
        for (const std::vector<KeySym> &keys : switches) {
            const std::string name = keys.size() == 1 ? "F11" : "Alt+Return";
            on.client.tap(keys);
            ASSERT_TRUE(on.shows(title, c.full_scale, true)) << name << " into fullscreen";
            const window_box full = on.client.game_window();
            EXPECT_EQ(full.width, on.client.screen_width()) << name;
            EXPECT_EQ(full.height, on.client.screen_height()) << name;

            on.client.tap(keys);
            ASSERT_TRUE(on.shows(title, c.window_scale, false)) << name << " back";
            const window_box back = on.client.game_window();
            EXPECT_EQ(back.width, 640 * c.window_scale) << name;
            EXPECT_EQ(back.height, 480 * c.window_scale) << name;
        }

        on.client.tap({XK_Down});
        on.client.tap({XK_Down});
        ASSERT_TRUE(on.shows(credits, c.window_scale, false)) << "the menu after the switches";
        on.client.tap({XK_Up});
        on.client.tap({XK_Return});
        ASSERT_TRUE(on.shows(options, c.window_scale, false)) << "Return on OPTIONS";
    }
}

}   // namespace
