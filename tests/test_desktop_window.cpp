// The real program's window on a real X server (Xvfb, 24-bit) of a 4K and of
// a 1024x768 screen: the window's size at the scale that fits (or the one
// asked for), the picture in it with every game pixel an exact square block of
// the very colours the game drew, and F11 and Alt+Return switching to
// fullscreen and back (the picture centred on black) without reaching the
// menu. The window is known to the desktop (its title, icon and class, the
// class the desktop entry names), and it is placed in the room the desktop
// leaves it: the work area less the frame that a window manager (here the
// test's own stand-in, which answers the frame request) says it draws. Each
// case has an X server and a game of its own; keys are sent to the game's
// window as X key events.
#include <gtest/gtest.h>

#include "test_paths.h"
#include "x_display.h"

#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <poll.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

namespace {

// The game started on `display`, from the repository (where its media are),
// on the SDL 1.2 library under test, without sound.
child::process start_game(const x_server &display, const char *scale = nullptr, environment more = {})
{
    environment env = {{"DISPLAY", display.name()}, {"SDL_VIDEODRIVER", "x11"}, {"SDL_AUDIODRIVER", "dummy"}};
    if (const char *libraries = std::getenv("LD_LIBRARY_PATH")) {
        env["LD_LIBRARY_PATH"] = libraries;
    }
    if (scale != nullptr) {
        env["SPARKBLADE_SCALE"] = scale;
    }
    env.merge(more);
    child::launch how;
    how.argv = {test_paths::demo_binary};
    how.folder = test_paths::source_dir;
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
        {"a 2560x1440 screen, the window at scale 2", "2560x1440x24", "2", 2, 3},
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

// A connection of the test's own to read and set what the window manager and
// the game publish on the server.
class x_properties {
public:
    explicit x_properties(const x_server &server)
        : display_(server.name().empty() ? nullptr : XOpenDisplay(server.name().c_str()))
    {
    }
    ~x_properties()
    {
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
    }
    x_properties(const x_properties &) = delete;
    x_properties &operator=(const x_properties &) = delete;

    Display *display() const
    {
        return display_;
    }

    // The largest top-level window on show (the game's, with no window manager).
    std::optional<Window> game_window() const
    {
        std::optional<Window> found;
        int largest = 0;
        Window root = 0;
        Window parent = 0;
        Window *children = nullptr;
        unsigned int count = 0;
        if (display_ == nullptr ||
            XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count) == 0) {
            return found;
        }
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes a;
            if (XGetWindowAttributes(display_, children[i], &a) != 0 && a.map_state == IsViewable &&
                a.width * a.height > largest) {
                largest = a.width * a.height;
                found = children[i];
            }
        }
        XFree(children);
        return found;
    }

    // A text property of a window ("" when unset).
    std::string text(Window w, Atom property) const
    {
        XTextProperty value{};
        std::string found;
        if (XGetTextProperty(display_, w, &value, property) != 0 && value.value != nullptr) {
            found.assign(reinterpret_cast<const char *>(value.value), value.nitems);
            XFree(value.value);
        }
        return found;
    }

    // A window's 32-bit property as numbers (empty when unset).
    std::vector<unsigned long> numbers(Window w, const char *name, Atom type) const
    {
        std::vector<unsigned long> found;
        Atom actual = None;
        int format = 0;
        unsigned long items = 0;
        unsigned long left = 0;
        unsigned char *data = nullptr;
        if (XGetWindowProperty(display_, w, XInternAtom(display_, name, False), 0, 1 << 20, False, type,
                               &actual, &format, &items, &left, &data) == Success &&
            format == 32) {
            const auto *values = reinterpret_cast<const unsigned long *>(data);
            found.assign(values, values + items);
        }
        if (data != nullptr) {
            XFree(data);
        }
        return found;
    }

    void set_numbers(Window w, const char *name, Atom type, const std::vector<long> &values) const
    {
        XChangeProperty(display_, w, XInternAtom(display_, name, False), type, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(values.data()),
                        static_cast<int>(values.size()));
        XSync(display_, False);
    }

private:
    Display *display_;
};

// What the desktop entry names as the class of the game's windows.
std::string startup_wm_class()
{
    std::ifstream entry(std::string(test_paths::source_dir) + "/dist/sparkblade.desktop");
    const std::string key = "StartupWMClass=";
    for (std::string line; std::getline(entry, line);) {
        if (line.rfind(key, 0) == 0) {
            return line.substr(key.size());
        }
    }
    return "";
}

// The window is titled SPARKBLADE, its class is the one the desktop entry
// names (name and class alike), and its icon (_NET_WM_ICON, which taskbars
// show) is the installed icon, pixel for pixel.
TEST(DesktopWindow, IsKnownToTheDesktopByTitleClassAndIcon)
{
    x_server server("1024x768x24");
    x_properties x(server);
    ASSERT_NE(x.display(), nullptr) << server.errors();
    child::process game = start_game(server);
    x_client client(server);
    Window w = 0;
    ASSERT_TRUE(client.wait_for([&] {
        const std::optional<Window> found = x.game_window();
        w = found.value_or(0);
        return found && !x.numbers(w, "_NET_WM_ICON", XA_CARDINAL).empty();
    })) << "no window with an icon\n"
        << game.err();

    EXPECT_EQ(x.text(w, XA_WM_NAME), "SPARKBLADE");
    const std::string wanted_class = startup_wm_class();
    ASSERT_FALSE(wanted_class.empty()) << "the desktop entry names no StartupWMClass";
    XClassHint hint{};
    ASSERT_NE(XGetClassHint(x.display(), w, &hint), 0);
    EXPECT_EQ(std::string(hint.res_name), wanted_class);
    EXPECT_EQ(std::string(hint.res_class), wanted_class);
    XFree(hint.res_name);
    XFree(hint.res_class);

    const picture installed = load_picture("dist/sparkblade.png");
    const std::vector<unsigned long> icon = x.numbers(w, "_NET_WM_ICON", XA_CARDINAL);
    ASSERT_EQ(icon.size(), static_cast<std::size_t>(2 + installed.width * installed.height));
    EXPECT_EQ(icon[0], static_cast<unsigned long>(installed.width));
    EXPECT_EQ(icon[1], static_cast<unsigned long>(installed.height));
    int differing = 0;
    for (int i = 0; i < installed.width * installed.height; ++i) {
        differing += (icon[static_cast<std::size_t>(2 + i)] & 0xffffff) !=
                     installed.pixels[static_cast<std::size_t>(i)];
    }
    EXPECT_EQ(differing, 0) << "icon pixels unlike the installed icon";
}

// A stand-in for a window manager, as far as the game asks one: it publishes
// the work area, says it answers frame requests, and answers each at once
// with the frame it would draw, from a thread of its own.
class frame_answerer {
public:
    frame_answerer(const x_server &server, const std::vector<long> &work_area,
                   const std::vector<long> &extents)
        : x_(server), extents_(extents)
    {
        Display *d = x_.display();
        if (d == nullptr) {
            return;
        }
        const Window root = DefaultRootWindow(d);
        x_.set_numbers(root, "_NET_WORKAREA", XA_CARDINAL, work_area);
        const std::vector<long> supported = {
            static_cast<long>(XInternAtom(d, "_NET_WORKAREA", False)),
            static_cast<long>(XInternAtom(d, "_NET_FRAME_EXTENTS", False)),
            static_cast<long>(XInternAtom(d, "_NET_REQUEST_FRAME_EXTENTS", False))};
        XSelectInput(d, root, SubstructureNotifyMask);
        x_.set_numbers(root, "_NET_SUPPORTED", XA_ATOM, supported);
        answering_ = std::thread([this] { answer(); });
    }
    ~frame_answerer()
    {
        done_ = true;
        if (answering_.joinable()) {
            answering_.join();
        }
    }
    frame_answerer(const frame_answerer &) = delete;
    frame_answerer &operator=(const frame_answerer &) = delete;

    // How many frame requests it answered.
    int answered() const
    {
        return answered_;
    }

private:
    void answer()
    {
        Display *d = x_.display();
        const Atom request = XInternAtom(d, "_NET_REQUEST_FRAME_EXTENTS", False);
        while (!done_) {
            while (XPending(d) > 0) {
                XEvent event;
                XNextEvent(d, &event);
                if (event.type == ClientMessage && event.xclient.message_type == request) {
                    x_.set_numbers(event.xclient.window, "_NET_FRAME_EXTENTS", XA_CARDINAL, extents_);
                    ++answered_;
                }
            }
            pollfd connection{ConnectionNumber(d), POLLIN, 0};
            poll(&connection, 1, 50);
        }
    }

    x_properties x_;
    std::vector<long> extents_;
    std::atomic<bool> done_ = false;
    std::atomic<int> answered_ = 0;
    std::thread answering_;
};

struct fit_case {
    const char *what;
    const char *screen;
    std::vector<long> work_area;   // x, y, width, height
    std::vector<long> frame;       // left, right, top, bottom
    int expected_scale;
};

// The scale that fits counts the work area and the frame: the largest whole
// one whose framed window fits the work area; the window lies inside the
// work area, room left for its frame.
TEST(DesktopWindow, FitsTheWorkAreaLessTheWindowManagersFrame)
{
    const fit_case cases[] = {
        {"2560x1440, a 20-pixel title bar", "2560x1440x24", {0, 0, 2560, 1440}, {1, 1, 20, 1}, 2},
        {"2560x1440, a 48-pixel panel", "2560x1440x24", {0, 48, 2560, 1392}, {0, 0, 0, 0}, 2},
        {"3840x2160, a panel and a frame", "3840x2160x24", {0, 32, 3840, 2128}, {4, 4, 24, 4}, 4},
        {"1920x1600, 9-pixel side borders", "1920x1600x24", {0, 0, 1920, 1600}, {9, 9, 0, 0}, 2},
        {"1920x1440, frameless", "1920x1440x24", {0, 0, 1920, 1440}, {0, 0, 0, 0}, 3},
    };
    const picture title = load_picture("docs/screens/title.png");
    for (const fit_case &c : cases) {
        SCOPED_TRACE(c.what);
        x_server server(c.screen);
        frame_answerer manager(server, c.work_area, c.frame);
        x_client client(server);
        child::process game = start_game(server);
        ASSERT_TRUE(client.wait_for([&] { return client.shows(title, c.expected_scale, false); }))
            << client.describe(title, c.expected_scale, false) << game.err();
        EXPECT_GE(manager.answered(), 1);   // SDL2 may ask for its own window too
        const window_box box = client.game_window();
        EXPECT_GE(box.x - c.frame[0], c.work_area[0]);
        EXPECT_GE(box.y - c.frame[2], c.work_area[1]);
        EXPECT_LE(box.x + box.width + c.frame[1], c.work_area[0] + c.work_area[2]);
        EXPECT_LE(box.y + box.height + c.frame[3], c.work_area[1] + c.work_area[3]);
    }
}

// A scale asked for that does not fit is honoured, said in one line, and
// the window's top-left corner is the work area's, on the screen.
TEST(DesktopWindow, AnOversizedScaleIsHonouredSaidAndKeptOnTheScreen)
{
    x_server server("1920x1080x24");
    frame_answerer manager(server, {0, 40, 1920, 1040}, {0, 0, 0, 0});
    x_client client(server);
    child::process game = start_game(server, "3");
    ASSERT_TRUE(client.wait_for([&] {
        const window_box box = client.game_window();
        return box.width == 1920 && box.height == 1440;
    })) << game.err();
    const window_box box = client.game_window();
    EXPECT_EQ(box.x, 0);
    EXPECT_EQ(box.y, 40);
    const std::string said = game.err();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("SPARKBLADE_SCALE=3"), std::string::npos) << said;
    EXPECT_NE(said.find("1920x1440"), std::string::npos) << said;
}

// Leaving fullscreen puts the window back where it was before, wherever it
// had been moved to.
TEST(DesktopWindow, LeavingFullscreenPutsTheWindowBackWhereItWas)
{
    x_server server("1024x768x24");
    x_properties x(server);
    x_client client(server);
    child::process game = start_game(server);
    const picture title = load_picture("docs/screens/title.png");
    ASSERT_TRUE(client.wait_for([&] { return client.shows(title, 1, false); })) << game.err();
    const std::optional<Window> w = x.game_window();
    ASSERT_TRUE(w);
    XMoveWindow(x.display(), *w, 50, 60);   // as a player's drag would
    XSync(x.display(), False);
    ASSERT_TRUE(client.wait_for([&] {
        const window_box box = client.game_window();
        return box.x == 50 && box.y == 60;
    }));

    client.tap({XK_F11});
    ASSERT_TRUE(client.wait_for([&] { return client.shows(title, 1, true); }))
        << client.describe(title, 1, true) << game.err();
    client.tap({XK_F11});
    ASSERT_TRUE(client.wait_for([&] { return client.shows(title, 1, false); }))
        << client.describe(title, 1, false) << game.err();
    const window_box back = client.game_window();
    EXPECT_EQ(back.x, 50);
    EXPECT_EQ(back.y, 60);
}

// A window that was covered gets its whole picture again once uncovered
// (the X server leaves what covered it until the game repaints).
TEST(DesktopWindow, AnUncoveredWindowIsRepaintedWhole)
{
    x_server server("3840x2160x24");
    x_properties x(server);
    x_client client(server);
    child::process game = start_game(server, "2");
    const picture title = load_picture("docs/screens/title.png");
    ASSERT_TRUE(client.wait_for([&] { return client.shows(title, 2, false); })) << game.err();
    const window_box box = client.game_window();
    // A new window is put whole again now and then for its first 2 s of
    // wall time anyway; past them only the uncovering can bring it back.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));

    XSetWindowAttributes white{};
    white.background_pixel = WhitePixel(x.display(), DefaultScreen(x.display()));
    white.override_redirect = True;
    const Window cover =
        XCreateWindow(x.display(), DefaultRootWindow(x.display()), box.x + 100, box.y + 100, 800, 600, 0,
                      CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWOverrideRedirect, &white);
    XMapRaised(x.display(), cover);
    XSync(x.display(), False);
    ASSERT_TRUE(client.wait_for([&] { return !client.shows(title, 2, false); })) << "the cover never showed";
    XUnmapWindow(x.display(), cover);
    XSync(x.display(), False);
    EXPECT_TRUE(client.wait_for([&] { return client.shows(title, 2, false); }))
        << client.describe(title, 2, false) << game.err();
    XDestroyWindow(x.display(), cover);
    XSync(x.display(), False);
}

}   // namespace
