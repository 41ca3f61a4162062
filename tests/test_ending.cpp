// How the real program ends, as a process among others: a termination signal
// on every screen, the window's close request on every screen, standard
// streams that are closed or lead nowhere, a display that is not there, and
// the launcher and ./play in front of a display or a sound server that does
// not answer, started through symbolic links from anywhere. Each case runs
// the programs as processes with an environment of their own, on an X server
// of their own where a window is needed.
#include "support/child_process.h"
#include "support/media_tree.h"
#include "support/xvfb.h"
#include "test_paths.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

using environment = std::map<std::string, std::string>;
using clock_type = std::chrono::steady_clock;

// Long enough for a sanitized build on a busy machine; a hang never ends.
constexpr auto patience = std::chrono::seconds(60);
constexpr auto poll_interval = std::chrono::milliseconds(20);

// ---------------------------------------------------------------------------
// Processes

// What a child's standard streams are, beyond the harness's own files.
enum class streams {
    as_usual,      // the harness's: stdin /dev/null, stdout and stderr into files
    all_closed,    // 0, 1 and 2 closed
    broken_pipe,   // stderr a pipe whose reader has gone
};

// Starts `argv` in `folder` with exactly the variables of `env`.
child::process start(const std::vector<std::string> &argv, const environment &env, const fs::path &folder,
                     streams how = streams::as_usual)
{
    child::launch launch;
    launch.argv = argv;
    launch.folder = folder;
    launch.set = env;
    launch.only_set = true;
    if (how == streams::as_usual) {
        return child::process::start(launch);
    }
    return child::process::run(launch, [&argv, how] {
        if (how == streams::all_closed) {
            close(STDIN_FILENO);
            close(STDOUT_FILENO);
            close(STDERR_FILENO);
        } else {
            int broken[2];
            if (pipe(broken) != 0) {
                return 126;
            }
            dup2(broken[1], STDERR_FILENO);
            close(broken[0]);   // nobody will read what the program writes
            close(broken[1]);
        }
        std::vector<char *> args;
        for (const std::string &arg : argv) {
            args.push_back(const_cast<char *>(arg.c_str()));
        }
        args.push_back(nullptr);
        execv(args[0], args.data());
        return 127;
    });
}

// "status N" or "signal N (...)" for how the child ended; "still running"
// when it did not end within the harness's patience.
std::string ending_of(child::process &p)
{
    const std::optional<child::ending> ending = p.wait();
    return ending ? ending->describe() : "still running";
}

// What ending_of says of a program ended by `signal_number`.
std::string signalled(int signal_number)
{
    child::ending ending;
    ending.signal = signal_number;
    return ending.describe();
}

const std::string exited_with_1 = "status 1";
const std::string exited_with_0 = "status 0";

// Whether the process's main thread is asleep in a timed wait: the title
// menu's idle wait, the one pause in the game before a key is pressed. Its
// handlers are in place long before.
bool waiting_in_menu(const child::process &p)
{
    std::ifstream in("/proc/" + std::to_string(p.pid()) + "/syscall");
    long number = -1;
    in >> number;
    constexpr long nanosleep_call = 35;
    constexpr long clock_nanosleep_call = 230;
    return number == nanosleep_call || number == clock_nanosleep_call;
}

// Waits until `ready` holds for the running process; false if it ended or
// the patience ran out first.
bool wait_until(child::process &p, const std::function<bool()> &ready)
{
    const auto deadline = clock_type::now() + child::patience;
    while (clock_type::now() < deadline) {
        if (ready()) {
            return true;
        }
        if (p.ended()) {
            return false;
        }
        std::this_thread::sleep_for(poll_interval);
    }
    return false;
}

// The environment a desktop session would hand the game, with the SDL 1.2
// library under test; no display, no drivers.
environment plain_environment(const fs::path &home)
{
    environment env = {
        {"PATH", "/usr/bin:/bin"},
        {"HOME", home.string()},
        {"XDG_RUNTIME_DIR", home.string()},
        {"ASAN_OPTIONS", "detect_leaks=0"}};   // what the platform's libraries keep is not the game's
    if (const char *libraries = std::getenv("LD_LIBRARY_PATH")) {
        env["LD_LIBRARY_PATH"] = libraries;
    }
    return env;
}

// ---------------------------------------------------------------------------
// An X server of its own, and the game's window on it

class x_server {
    // A window of the game's that goes away while it is looked at is no
    // failure of this test's: the next look sees how things are.
    static int ignore_x_error(Display *, XErrorEvent *)
    {
        return 0;
    }

public:
    x_server()
    {
        if (!server_.name().empty()) {
            XSetErrorHandler(ignore_x_error);
            display_ = XOpenDisplay(server_.name().c_str());
        }
    }
    ~x_server()
    {
        if (display_ == nullptr) {
            return;
        }
        if (!running_) {
            server_.send(SIGCONT);   // answering again, so the connection closes cleanly
        }
        XCloseDisplay(display_);
    }
    x_server(const x_server &) = delete;
    x_server &operator=(const x_server &) = delete;

    // ":N" once the server is up and answering, empty otherwise.
    std::string name() const
    {
        return display_ != nullptr ? server_.name() : "";
    }

    // What the server said, for a report when it did not start.
    std::string said() const
    {
        return server_.errors();
    }

    // Stops the server without ending it: it still takes connections, and
    // never answers them.
    void stop_answering()
    {
        running_ = false;
        server_.send(SIGSTOP);
    }

    // The innermost window of the first mapped top-level one (where SDL draws
    // and takes its keys), and that top-level one; 0 while there is none.
    std::pair<Window, Window> game_window() const
    {
        Window top = first_mapped_child(DefaultRootWindow(display_));
        Window inner = top;
        for (Window next = top; next != 0; next = first_mapped_child(inner)) {
            inner = next;
        }
        return {inner, top};
    }

    // The window's pixels; empty while it shows nothing.
    std::vector<unsigned long> picture() const
    {
        const Window window = game_window().first;
        XWindowAttributes attributes;
        if (window == 0 || XGetWindowAttributes(display_, window, &attributes) == 0) {
            return {};
        }
        XImage *image = XGetImage(display_, window, 0, 0, static_cast<unsigned int>(attributes.width),
                                  static_cast<unsigned int>(attributes.height), AllPlanes, ZPixmap);
        if (image == nullptr) {
            return {};
        }
        std::vector<unsigned long> pixels;
        bool lit = false;
        for (int y = 0; y < attributes.height; y += 4) {
            for (int x = 0; x < attributes.width; x += 4) {
                pixels.push_back(XGetPixel(image, x, y));
                lit = lit || pixels.back() != 0;
            }
        }
        XDestroyImage(image);
        return lit ? pixels : std::vector<unsigned long>{};
    }

    // Presses and releases a key in the game's window.
    void tap(KeySym key) const
    {
        const Window window = game_window().first;
        XKeyEvent event{};
        event.display = display_;
        event.window = window;
        event.root = DefaultRootWindow(display_);
        event.time = CurrentTime;
        event.same_screen = True;
        event.keycode = XKeysymToKeycode(display_, key);
        for (const int type : {KeyPress, KeyRelease}) {
            event.type = type;
            XSendEvent(display_, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask,
                       reinterpret_cast<XEvent *>(&event));
        }
        XFlush(display_);
    }

    // The window manager's close request, as a click on the window's close button sends it.
    void request_close() const
    {
        const Window window = game_window().second;
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display_, window, False, NoEventMask, &event);
        XFlush(display_);
    }

private:
    Window first_mapped_child(Window parent) const
    {
        Window root = 0;
        Window up = 0;
        Window *children = nullptr;
        unsigned int count = 0;
        Window found = 0;
        if (XQueryTree(display_, parent, &root, &up, &children, &count) != 0) {
            for (unsigned int i = 0; i < count && found == 0; ++i) {
                XWindowAttributes attributes;
                if (XGetWindowAttributes(display_, children[i], &attributes) != 0 &&
                    attributes.map_state == IsViewable) {
                    found = children[i];
                }
            }
            XFree(children);
        }
        return found;
    }

    xvfb server_;
    Display *display_ = nullptr;
    bool running_ = true;
};

// The game on an X server of its own, driven by its keys and window.
class GameOnX : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(server_.name().empty()) << "Xvfb did not start:\n" << server_.said();
    }

    child::process start_game(streams how = streams::as_usual)
    {
        environment env = plain_environment(tree_.root());
        env["DISPLAY"] = server_.name();   // no video driver named: the game chooses
        env["SDL_AUDIODRIVER"] = "dummy";
        return start({test_paths::demo_binary}, env, tree_.root(), how);
    }

    // Waits until the window shows a picture other than `before`.
    bool picture_changes_from(child::process &game, const std::vector<unsigned long> &before)
    {
        return wait_until(game, [&] {
            const std::vector<unsigned long> now = server_.picture();
            return !now.empty() && now != before;
        });
    }

    // Brings the running game to a screen: the menu with its picture shown
    // (a key moves the selection and back, so that a picture is drawn after
    // the window is mapped), the options screen or the scene. Each key is sent
    // once the picture shows the one before it took effect.
    void go_to(child::process &game, const std::string &screen)
    {
        // Its window shown and the menu waiting for keys: only then does a
        // key sent to the window reach the game.
        ASSERT_TRUE(
            wait_until(game, [&] { return server_.game_window().first != 0 && waiting_in_menu(game); }))
            << "no menu waiting\n"
            << game.err();
        // The menu's first picture, or nothing if it was flipped before the
        // window was mapped; a key that moves the selection draws another.
        const std::vector<unsigned long> first = server_.picture();
        server_.tap(XK_Down);
        ASSERT_TRUE(picture_changes_from(game, first)) << "no menu\n" << game.err();
        if (screen != "options") {
            const std::vector<unsigned long> options_chosen = server_.picture();
            server_.tap(XK_Up);
            ASSERT_TRUE(picture_changes_from(game, options_chosen)) << "menu did not move\n" << game.err();
        }
        if (screen == "menu") {
            return;
        }
        const std::vector<unsigned long> menu = server_.picture();
        server_.tap(XK_Return);
        ASSERT_TRUE(picture_changes_from(game, menu)) << "no " << screen << "\n" << game.err();
    }

    media_tree tree_;
    x_server server_;
};

// ---------------------------------------------------------------------------
// Signals and the close request on every screen

// A termination signal ends the game from the screen it arrives in, promptly
// and by that signal, as a signalled program (128 + N in a shell), with
// nothing said: a logout or Ctrl-C in the scene no longer leads to the menu.
TEST_F(GameOnX, ATerminationSignalEndsTheGameFromEveryScreenAsSignalled)
{
    const std::pair<const char *, int> cases[] = {{"menu", SIGHUP}, {"options", SIGINT}, {"scene", SIGTERM}};
    for (const auto &[screen, signal_number] : cases) {
        child::process game = start_game();
        go_to(game, screen);
        ASSERT_FALSE(HasFatalFailure()) << screen;
        game.send(signal_number);
        EXPECT_EQ(ending_of(game), signalled(signal_number)) << screen << "\n" << game.err();
        EXPECT_EQ(game.err(), "") << screen;
    }
}

// The window's close request keeps its meaning: it quits from the menu, and
// leaves the options screen and the scene for the menu.
TEST_F(GameOnX, TheCloseRequestQuitsFromTheMenuAndLeavesTheOtherScreensForIt)
{
    for (const std::string screen : {"menu", "options", "scene"}) {
        child::process game = start_game();
        go_to(game, screen);
        ASSERT_FALSE(HasFatalFailure()) << screen;
        if (screen != "menu") {
            const std::vector<unsigned long> there = server_.picture();
            server_.request_close();
            ASSERT_TRUE(picture_changes_from(game, there)) << screen << " did not leave\n" << game.err();
            ASSERT_TRUE(wait_until(game, [&] { return waiting_in_menu(game); })) << screen;
        }
        server_.request_close();
        EXPECT_EQ(ending_of(game), exited_with_0) << screen << "\n" << game.err();
    }
}

// With its standard streams closed, the game cannot lose its start-up
// message into the X connection and then wait on it for ever: it ends with
// status 1; and it still ends by a signal that asks it to.
TEST_F(GameOnX, WithItsStandardStreamsClosedTheGameStillEndsAsItShould)
{
    {
        tree_.remove("images/title-bkgd.png");
        child::process game = start_game(streams::all_closed);
        EXPECT_EQ(ending_of(game), exited_with_1);
    }
    tree_.write("images/title-bkgd.png", media_tree().bytes("images/title-bkgd.png"));
    child::process game = start_game(streams::all_closed);
    ASSERT_TRUE(wait_until(game, [&] { return server_.game_window().first != 0 && waiting_in_menu(game); }));
    game.send(SIGTERM);
    EXPECT_EQ(ending_of(game), signalled(SIGTERM));
}

// A start-up message into a pipe that nobody reads any more fails quietly:
// the status is still the message's 1, not the broken pipe's signal.
TEST(Ending, AStartUpMessageIntoABrokenPipeStillEndsWithStatusOne)
{
    media_tree tree;
    tree.remove("images/sparkles.png");
    environment env = plain_environment(tree.root());
    env["SDL_VIDEODRIVER"] = "dummy";
    env["SDL_AUDIODRIVER"] = "dummy";
    child::process game = start({test_paths::demo_binary}, env, tree.root(), streams::broken_pipe);
    EXPECT_EQ(ending_of(game), exited_with_1);
}

// ---------------------------------------------------------------------------
// No display

// Started directly where no display answers, the game reports it as any
// video failure, on both libraries, and never draws as text art into the
// terminal nor invisibly: one message, nothing on stdout, status 1. A video
// driver the user names still wins.
TEST(Ending, WithoutADisplayTheGameDirectlyStartedReportsVideoAndNeverFallsBack)
{
    media_tree tree;
    struct display_case {
        const char *what;
        environment set;
    };
    const display_case cases[] = {
        {"no display named", {}},
        {"a Wayland compositor that is not there", {{"WAYLAND_DISPLAY", "wayland-nobody"}}},
        {"an X display that is not there", {{"DISPLAY", ":" + std::to_string(60000 + getpid() % 5000)}}},
    };
    for (const display_case &c : cases) {
        environment env = plain_environment(tree.root());
        env["SDL_AUDIODRIVER"] = "dummy";
        env["TERM"] = "xterm";   // a terminal that text art would take over
        env.insert(c.set.begin(), c.set.end());
        child::process game = start({test_paths::demo_binary}, env, tree.root());
        EXPECT_EQ(ending_of(game), exited_with_1) << c.what;
        EXPECT_TRUE(std::regex_match(game.err(), std::regex("Error: Cannot init video:\n[^\n]*\n")))
            << c.what << "\n"
            << game.err();
        EXPECT_EQ(game.out(), "") << c.what;
    }

    environment env = plain_environment(tree.root());
    env["SDL_VIDEODRIVER"] = "dummy";
    env["SDL_AUDIODRIVER"] = "dummy";
    child::process game = start({test_paths::demo_binary}, env, tree.root());
    ASSERT_TRUE(wait_until(game, [&] { return waiting_in_menu(game); })) << game.err();
    game.send(SIGTERM);
    EXPECT_EQ(ending_of(game), signalled(SIGTERM)) << game.err();
}

// ---------------------------------------------------------------------------
// The launcher and ./play

// Whether this machine has an ALSA playback device, which the starters would
// rightly take as sound output, so that their no-sound path cannot be reached.
bool has_sound_card()
{
    std::error_code error;
    for (const auto &entry : fs::directory_iterator("/dev/snd", error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("pcmC") && name.ends_with("p")) {
            return true;
        }
    }
    return false;
}

// Every file's path, size and time of change under `folder`, links not followed.
std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> listing(const fs::path &folder)
{
    std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> files;
    for (const auto &entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_symlink()) {
            files[entry.path().string()] = {entry.is_regular_file() ? entry.file_size() : 0,
                                            entry.last_write_time()};
        }
    }
    return files;
}

// Both starters, each reached through a symbolic link in a folder of its
// own and started from another: the launcher installed into a scratch prefix,
// and ./play in a copy of the checkout whose build is up to date.
class Starters : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        scratch_ = std::make_unique<media_tree>();   // only for its folder
        const fs::path root = scratch_->root();
        const std::string install = std::string("\"") + test_paths::cmake_command + "\" --install \"" +
                                    test_paths::build_dir + "\" --prefix \"" + (root / "prefix").string() +
                                    "\" > /dev/null";
        ready_ = std::system(install.c_str()) == 0;

        // The checkout: the sources ./play looks at, then the build, newer than them.
        const fs::path checkout = root / "checkout";
        fs::create_directories(checkout);
        for (const char *part : {"play", "dist", "scripts", "src", "CMakeLists.txt"}) {
            fs::copy(fs::path(test_paths::source_dir) / part, checkout / part, fs::copy_options::recursive);
        }
        for (const char *media : {"images", "sounds", "music"}) {
            fs::create_directory_symlink(fs::path(test_paths::source_dir) / media, checkout / media);
        }
        fs::create_directories(checkout / "build/release/src");
        for (const char *program : {"demo", "platform_probe"}) {
            fs::copy(fs::path(test_paths::build_dir) / "src" / program,
                     checkout / "build/release/src" / program);
        }
        fs::create_directories(root / "links");
        fs::create_symlink(root / "prefix/bin/sparkblade", root / "links/sparkblade");
        fs::create_symlink(checkout / "play", root / "links/play");
    }
    static void TearDownTestSuite()
    {
        scratch_.reset();
    }
    void SetUp() override
    {
        ASSERT_TRUE(ready_);
        home_ = scratch_->root() / ("home-" + std::to_string(++homes_));
        fs::create_directories(home_);
    }

    static std::vector<std::string> starters()
    {
        return {(scratch_->root() / "links/sparkblade").string(), (scratch_->root() / "links/play").string()};
    }
    static fs::path checkout()
    {
        return scratch_->root() / "checkout";
    }
    const fs::path &home() const
    {
        return home_;
    }

private:
    static inline std::unique_ptr<media_tree> scratch_;
    static inline bool ready_ = false;
    static inline int homes_ = 0;
    fs::path home_;
};

// A display that is named but does not answer (its server stopped), or only
// a Wayland compositor that is not there: each starter says so in one line,
// naming the display, and ends with status 1 without starting the game.
TEST_F(Starters, ADisplayThatDoesNotAnswerIsNamedInOneLineAndNothingStarts)
{
    x_server stopped;
    ASSERT_FALSE(stopped.name().empty()) << "Xvfb did not start:\n" << stopped.said();
    stopped.stop_answering();
    struct display_case {
        environment set;
        std::string said;
    };
    const display_case cases[] = {
        {{{"DISPLAY", stopped.name()}},
         "sparkblade: the display " + stopped.name() +
             " does not answer; start the game on a running desktop (or log in again with ssh -X), or set "
             "SDL_VIDEODRIVER=dummy to run it without a window.\n"},
        {{{"WAYLAND_DISPLAY", "wayland-nobody"}},
         "sparkblade: no window can be opened on the Wayland display wayland-nobody, and DISPLAY is unset; "
         "start the game where DISPLAY names an X display (such as Xwayland's), or set SDL_VIDEODRIVER=dummy "
         "to run it without a window.\n"},
    };
    // Each waits out the display's silence: they wait side by side.
    struct started {
        const display_case *c;
        std::string starter;
        child::process p;
    };
    std::vector<started> all;
    all.reserve(std::size(cases) * starters().size());
    for (const display_case &c : cases) {
        for (const std::string &starter : starters()) {
            environment env = plain_environment(home());
            env.insert(c.set.begin(), c.set.end());
            all.push_back({&c, starter, start({starter}, env, home())});
        }
    }
    for (started &s : all) {
        EXPECT_EQ(ending_of(s.p), exited_with_1) << s.starter;
        EXPECT_EQ(s.p.err(), s.c->said) << s.starter;
    }
}

// Without a sound output that opens (none at all, a sound server's socket
// that nobody answers on, a server named that is not there), each starter
// says so once and the game plays silently; it ends as a signal asks. The
// checkout ./play runs from is left exactly as it was.
TEST_F(Starters, WithoutASoundOutputThatOpensTheGamePlaysSilently)
{
    if (has_sound_card()) {
        GTEST_SKIP() << "this machine has a sound card: the no-sound path cannot be reached";
    }
    const auto before = listing(checkout());
    struct sound_case {
        const char *what;
        bool stale_socket;
        environment set;
    };
    const sound_case cases[] = {
        {"no sound output", false, {}},
        {"a sound server's socket nobody answers on", true, {}},
        {"a sound server named that is not there", false, {{"PULSE_SERVER", "unix:/nonexistent/native"}}},
    };
    for (const sound_case &c : cases) {
        const fs::path runtime = home() / c.what;
        fs::create_directories(runtime / "pulse");
        if (c.stale_socket) {
            const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const std::string path = (runtime / "pulse/native").string();
            ASSERT_LT(path.size(), sizeof(address.sun_path));
            std::copy(path.begin(), path.end(), address.sun_path);
            ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0) << path;
            close(fd);   // the socket file stays; nobody answers on it
        }
        for (const std::string &starter : starters()) {
            environment env = plain_environment(home());
            env["XDG_RUNTIME_DIR"] = runtime.string();
            env["SDL_VIDEODRIVER"] = "dummy";
            env.insert(c.set.begin(), c.set.end());
            child::process p = start({starter}, env, home());
            ASSERT_TRUE(wait_until(p, [&] { return waiting_in_menu(p); })) << c.what << " " << starter << "\n"
                                                                           << p.err();
            p.send(SIGTERM);
            EXPECT_EQ(ending_of(p), signalled(SIGTERM)) << c.what << " " << starter;
            EXPECT_EQ(p.err(), "sparkblade: no sound device found; playing without sound.\n")
                << c.what << " " << starter;
        }
    }
    EXPECT_TRUE(listing(checkout()) == before) << "./play changed the checkout";
}

}   // namespace
