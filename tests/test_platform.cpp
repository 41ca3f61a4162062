// The real program against the machine it runs on: losing its X display while
// it plays, and the launcher's help where there is no display (the starters
// before a display or sound output that does not answer: test_ending.cpp).
// Each case runs programs as processes with an environment of its own.
#include "support/child_process.h"
#include "support/installed_game.h"
#include "support/media_tree.h"
#include "support/xvfb.h"
#include "test_paths.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

using environment = std::map<std::string, std::string>;

constexpr auto poll_interval = std::chrono::milliseconds(20);
// How long a mapped window may stay black before the game is taken to be in its menu.
constexpr auto menu_settle_time = std::chrono::seconds(3);

// Starts `argv` in `folder` with exactly the variables of `env`.
child::process start(const std::vector<std::string> &argv, const environment &env, const fs::path &folder)
{
    child::launch how;
    how.argv = argv;
    how.folder = folder;
    how.set = env;
    how.only_set = true;
    return child::process::start(how);
}

// The environment a desktop session would hand the game, less the display
// and the drivers that each case sets itself.
environment plain_environment(const fs::path &home)
{
    return {{"PATH", "/usr/bin:/bin"}, {"HOME", home.string()}, {"XDG_RUNTIME_DIR", home.string()}};
}

// ---------------------------------------------------------------------------
// Losing the display

// The test's X server, and its look at what the screen shows.
class x_server {
    // A window the game destroys between our listing and our look at it is
    // an error reply, not a fault: the call that asked returns failure.
    static int ignore_error(Display *, XErrorEvent *)
    {
        return 0;
    }

    static bool window_shows_a_picture(Display *display, Window window, bool &mapped)
    {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, window, &attributes) == 0 || attributes.map_state != IsViewable) {
            return false;
        }
        mapped = true;
        XImage *image = XGetImage(display, window, 0, 0, static_cast<unsigned int>(attributes.width),
                                  static_cast<unsigned int>(attributes.height), AllPlanes, ZPixmap);
        if (image == nullptr) {
            return false;
        }
        bool lit = false;
        for (int y = 0; y < attributes.height && !lit; y += 8) {
            for (int x = 0; x < attributes.width && !lit; x += 8) {
                lit = XGetPixel(image, x, y) != 0;
            }
        }
        XDestroyImage(image);
        return lit;
    }

public:
    x_server() = default;
    x_server(const x_server &) = delete;
    x_server &operator=(const x_server &) = delete;

    // ":N" once the server is up, empty if it could not start.
    const std::string &name() const
    {
        return server_.name();
    }

    enum class screen_state { empty, window_mapped, picture_shown };

    // Whether some client's window is mapped on the screen, and whether it
    // shows a picture: a pixel that is not black.
    screen_state look() const
    {
        Display *display = XOpenDisplay(server_.name().c_str());
        if (display == nullptr) {
            return screen_state::empty;
        }
        const XErrorHandler previous = XSetErrorHandler(ignore_error);
        Window root = 0;
        Window parent = 0;
        Window *children = nullptr;
        unsigned int count = 0;
        bool mapped = false;
        bool drawn = false;
        if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0) {
            for (unsigned int i = 0; i < count && !drawn; ++i) {
                drawn = window_shows_a_picture(display, children[i], mapped);
            }
            XFree(children);
        }
        XCloseDisplay(display);
        XSetErrorHandler(previous);
        return drawn    ? screen_state::picture_shown
               : mapped ? screen_state::window_mapped
                        : screen_state::empty;
    }

    // Kills the server at once, as a crash or a lost ssh tunnel would.
    void kill_now()
    {
        server_.kill_now();
    }

    // What the server said on stderr.
    std::string errors() const
    {
        return server_.errors();
    }

private:
    xvfb server_;
};

// The window is on a real X server; the server dies under the game while the
// menu plays.
// The game must end by itself, promptly, with status 1, whichever SDL 1.2
// library it runs on. (What the library still holds when its display vanishes
// mid-frame is not the game's to free: no leak report.)
TEST(DisplayLoss, TheGameEndsWithStatusOneWhenItsXServerDies)
{
    media_tree tree;
    environment env = plain_environment(tree.root());
    env["SDL_VIDEODRIVER"] = "x11";   // never a fallback that runs without a window
    env["SDL_AUDIODRIVER"] = "dummy";
    env["ASAN_OPTIONS"] = "detect_leaks=0";
    if (const char *libraries = std::getenv("LD_LIBRARY_PATH")) {
        env["LD_LIBRARY_PATH"] = libraries;   // the SDL 1.2 library under test
    }
    x_server server;
    ASSERT_FALSE(server.name().empty()) << "Xvfb did not start:\n" << server.errors();
    env["DISPLAY"] = server.name();
    child::process game = start({test_paths::demo_binary}, env, tree.root());

    // The menu's picture, or its window for a while: a first picture
    // flipped before the window was mapped stays unseen until the next.
    const auto deadline = std::chrono::steady_clock::now() + child::patience;
    auto mapped_since = std::chrono::steady_clock::time_point::max();   // while a window is up
    x_server::screen_state state = x_server::screen_state::empty;
    while (std::chrono::steady_clock::now() < deadline && !game.ended()) {
        state = server.look();
        const auto now = std::chrono::steady_clock::now();
        if (state != x_server::screen_state::window_mapped) {
            mapped_since = std::chrono::steady_clock::time_point::max();   // SDL2 may put up another
        } else if (mapped_since == std::chrono::steady_clock::time_point::max()) {
            mapped_since = now;
        }
        if (state == x_server::screen_state::picture_shown ||
            (state == x_server::screen_state::window_mapped && now - mapped_since > menu_settle_time)) {
            break;
        }
        std::this_thread::sleep_for(poll_interval);
    }
    const std::optional<child::ending> early = game.ended();
    ASSERT_NE(state, x_server::screen_state::empty) << "no window on " << server.name() << "; the game "
                                                    << (early ? early->describe() : "still runs") << "\n"
                                                    << game.err();
    server.kill_now();

    const std::optional<child::ending> ending = game.wait();
    ASSERT_TRUE(ending.has_value()) << "the game hung after its display went away";
    EXPECT_TRUE(ending->exited_with(1)) << ending->describe() << "\n" << game.err();
}

// ---------------------------------------------------------------------------
// The launcher and ./play

// The game installed into a scratch prefix once, for every launcher case.
class Launcher : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        scratch_ = std::make_unique<media_tree>();   // only for its folder
        install_errors_ = install_game_into(scratch_->root() / "prefix");
    }
    static void TearDownTestSuite()
    {
        scratch_.reset();
    }
    void SetUp() override
    {
        ASSERT_EQ(install_errors_, "");
        home_ = scratch_->root() / ("home-" + std::to_string(++homes_));
        fs::create_directories(home_);
    }

    static std::string launcher()
    {
        return (scratch_->root() / "prefix/bin/sparkblade").string();
    }
    const fs::path &home() const
    {
        return home_;
    }

private:
    static inline std::unique_ptr<media_tree> scratch_;
    static inline std::string install_errors_;
    static inline int homes_ = 0;
    fs::path home_;
};

// Without a display, and with no video driver chosen, both ways of starting
// the game say so in one line and end with status 1 at once: ./play before it
// installs or builds anything.
TEST_F(Launcher, WithoutADisplayBothStartersSaySoAndEndWithStatusOne)
{
    const std::string said = "sparkblade: there is no display to open a window on "
                             "(DISPLAY and WAYLAND_DISPLAY are unset).\n";
    for (const std::string &starter : {launcher(), std::string(test_paths::source_dir) + "/play"}) {
        child::process p = start({"/bin/sh", starter}, plain_environment(home()), home());
        const std::optional<child::ending> ending = p.wait();
        ASSERT_TRUE(ending.has_value()) << starter << " still runs";
        EXPECT_TRUE(ending->exited_with(1)) << starter << ": " << ending->describe();
        EXPECT_EQ(p.err(), said) << starter;
    }
}

}   // namespace
