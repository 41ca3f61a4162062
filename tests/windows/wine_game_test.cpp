// The player's archive under Wine: sparkblade.exe unzipped into a folder of
// its own and started from another folder, in an X server of each case's own
// (Xvfb). Its title screen must equal the committed screenshot at the
// window's 5-6-5 precision, at the scale that fits the screen (or the one
// asked for), the window must carry the game's icon, F11 and Alt+Return must
// switch fullscreen and back, Escape must end it with status 0, a missing picture must give
// the Linux game's message on stderr and in a message box, and status 1;
// nothing may be written beside the executable. The Wine prefix is the
// check's own (WINEPREFIX, made once by scripts/windows-check).
#include "support/child_process.h"
#include "support/headless.h"
#include "support/xvfb.h"
#include "windows_paths.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

// Xlib's headers after GoogleTest's, which has a None of its own.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int picture_width = 640;
constexpr int picture_height = 480;
constexpr const char *title = "SPARKBLADE";
constexpr Uint32 precision_565 = 0xf8fcf8;   // the bits of 0xRRGGBB a 5-6-5 pixel keeps
constexpr auto poll_interval = std::chrono::milliseconds(100);

// A folder of the test's own, removed with the object.
class temporary_folder {
public:
    temporary_folder()
    {
        std::string pattern = (fs::temp_directory_path() / "wine-game-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~temporary_folder()
    {
        fs::remove_all(path_);
    }
    temporary_folder(const temporary_folder &) = delete;
    temporary_folder &operator=(const temporary_folder &) = delete;

    const fs::path &path() const
    {
        return path_;
    }

private:
    fs::path path_;
};

// The archive unzipped into a folder of its own, and an empty folder to start the game from.
struct unzipped_game {
    temporary_folder unzipped;
    temporary_folder elsewhere;

    unzipped_game()
    {
        child::launch how;
        how.argv = {"unzip", "-q", windows_paths::player_archive, "-d", unzipped.path().string()};
        child::process unzip = child::process::start(how);
        const auto ending = unzip.wait();
        EXPECT_TRUE(ending && ending->exited_with(0)) << unzip.err();
    }
    fs::path folder() const
    {
        return unzipped.path() / "SPARKBLADE";
    }
    // Starts the game under Wine on `server`, from the other folder, with
    // SPARKBLADE_SCALE as `scale_asked` (unset when empty).
    child::process start(const xvfb &server, const std::string &scale_asked) const
    {
        child::launch how;
        how.argv = {"wine", (folder() / "sparkblade.exe").string()};
        how.folder = elsewhere.path();
        how.set = {{"DISPLAY", server.name()}, {"WINEDEBUG", "-all"}, {"SDL_AUDIODRIVER", "dummy"}};
        how.unset = {"SDL_VIDEODRIVER"};
        if (scale_asked.empty()) {
            how.unset.push_back("SPARKBLADE_SCALE");
        } else {
            how.set["SPARKBLADE_SCALE"] = scale_asked;
        }
        return child::process::start(how);
    }
    // The files the game wrote beside itself or where it was started (SDL's stdout.txt and stderr.txt).
    std::vector<std::string> written() const
    {
        std::vector<std::string> found;
        for (const fs::path &place : {folder(), elsewhere.path()}) {
            for (const char *name : {"stdout.txt", "stderr.txt"}) {
                if (fs::exists(place / name)) {
                    found.push_back((place / name).string());
                }
            }
        }
        return found;
    }
};

// An icon a window offers: its size and its pixels as 0xAARRGGBB, row by row.
struct icon {
    int width;
    int height;
    std::vector<Uint32> pixels;
};

// The test's connection to its X server: the windows named as the game's,
// their pixels, and keys as a keyboard presses them.
class screen {
public:
    explicit screen(const xvfb &server) : display_(XOpenDisplay(server.name().c_str()))
    {
        XSetErrorHandler(
            [](Display *, XErrorEvent *) { return 0; });   // a window may go between two requests
    }
    ~screen()
    {
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
    }
    screen(const screen &) = delete;
    screen &operator=(const screen &) = delete;

    bool open() const
    {
        return display_ != nullptr;
    }
    // The viewable top-level windows with the game's title: of `width` x
    // `height`, or with no size given, of any size but the picture's.
    std::vector<Window> titled(int width = 0, int height = 0) const
    {
        std::vector<Window> found;
        Window root = 0;
        Window parent = 0;
        Window *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count) == 0) {
            return found;
        }
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes a{};
            char *name = nullptr;
            const bool named = XFetchName(display_, children[i], &name) != 0 && name != nullptr &&
                               std::strcmp(name, title) == 0;
            if (name != nullptr) {
                XFree(name);
            }
            if (named && XGetWindowAttributes(display_, children[i], &a) != 0 && a.map_state == IsViewable &&
                (width > 0 ? a.width == width && a.height == height
                           : a.width != picture_width || a.height != picture_height)) {
                found.push_back(children[i]);
            }
        }
        XFree(children);
        return found;
    }
    // The window's pixels as 0xRRGGBB, row by row; empty when they cannot be read.
    std::vector<Uint32> pixels(Window window, int width, int height) const
    {
        std::vector<Uint32> values;
        XImage *image = XGetImage(display_, window, 0, 0, static_cast<unsigned int>(width),
                                  static_cast<unsigned int>(height), AllPlanes, ZPixmap);
        if (image == nullptr) {
            return values;
        }
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                values.push_back(static_cast<Uint32>(XGetPixel(image, x, y) & 0xffffff));
            }
        }
        XDestroyImage(image);
        return values;
    }
    // Gives `window` the keyboard and taps `keys` on it: held down in order, let go in reverse.
    void tap(Window window, const std::vector<KeySym> &keys) const
    {
        XSetInputFocus(display_, window, RevertToParent, CurrentTime);
        for (const KeySym key : keys) {
            XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, key), True, CurrentTime);
        }
        for (auto key = keys.rbegin(); key != keys.rend(); ++key) {
            XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, *key), False, CurrentTime);
        }
        XFlush(display_);
    }
    // The icons the window offers the desktop (_NET_WM_ICON): each one's size
    // and its pixels as 0xAARRGGBB, row by row.
    std::vector<icon> icons(Window window) const
    {
        std::vector<icon> found;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char *data = nullptr;
        const Atom property = XInternAtom(display_, "_NET_WM_ICON", False);
        if (XGetWindowProperty(display_, window, property, 0, 1L << 20, False, XA_CARDINAL, &type, &format,
                               &count, &after, &data) != Success ||
            data == nullptr) {
            return found;
        }
        const auto *values = reinterpret_cast<const unsigned long *>(data);   // 32-bit items come as longs
        for (unsigned long i = 0; i + 2 <= count;) {
            icon one{static_cast<int>(values[i]), static_cast<int>(values[i + 1]), {}};
            const unsigned long size = values[i] * values[i + 1];
            for (unsigned long p = 0; p < size && i + 2 + p < count; ++p) {
                one.pixels.push_back(static_cast<Uint32>(values[i + 2 + p]));
            }
            found.push_back(one);
            i += 2 + size;
        }
        XFree(data);
        return found;
    }

private:
    Display *display_;
};

// Polls `done` until it holds or the child harness's patience runs out.
bool wait_for(const std::function<bool()> &done)
{
    const auto deadline = std::chrono::steady_clock::now() + child::patience;
    while (std::chrono::steady_clock::now() < deadline) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(poll_interval);
    }
    return false;
}

// The picture in the repository's file `path`, as 0xAARRGGBB row by row.
std::vector<Uint32> picture_file(const char *path)
{
    std::vector<Uint32> values;
    SDL_Surface *loaded = IMG_Load((std::string(windows_paths::source_dir) + "/" + path).c_str());
    if (loaded == nullptr) {
        return values;
    }
    SDL_Surface *argb =
        SDL_CreateRGBSurface(SDL_SWSURFACE, loaded->w, loaded->h, 32, 0xff0000, 0xff00, 0xff, 0xff000000);
    SDL_SetAlpha(loaded, 0, SDL_ALPHA_OPAQUE);   // copied as it is, not blended
    SDL_BlitSurface(loaded, nullptr, argb, nullptr);
    SDL_LockSurface(argb);
    for (int y = 0; y < argb->h; ++y) {
        const auto *row =
            reinterpret_cast<const Uint32 *>(static_cast<const Uint8 *>(argb->pixels) + y * argb->pitch);
        values.insert(values.end(), row, row + argb->w);
    }
    SDL_UnlockSurface(argb);
    SDL_FreeSurface(argb);
    SDL_FreeSurface(loaded);
    return values;
}

// The committed title screenshot, as 0xRRGGBB row by row (its alpha is opaque).
std::vector<Uint32> title_screenshot()
{
    return picture_file("docs/screens/title.png");
}

// Where a window of `width` x `height` first differs from `expected` shown
// with every pixel a `scale` x `scale` block, its top-left corner at
// (`left`, `top`) and black around it, at 5-6-5 precision, as text; empty
// when it does not.
std::string first_difference(const std::vector<Uint32> &shown, int width, int height,
                             const std::vector<Uint32> &expected, int scale, int left = 0, int top = 0)
{
    if (shown.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
        return "the window's picture could not be read whole";
    }
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const int x = static_cast<int>(i % static_cast<std::size_t>(width)) - left;
        const int y = static_cast<int>(i / static_cast<std::size_t>(width)) - top;
        const bool inside = x >= 0 && y >= 0 && x < picture_width * scale && y < picture_height * scale;
        const Uint32 want =
            inside ? expected[static_cast<std::size_t>(y / scale * picture_width + x / scale)] : 0;
        if ((shown[i] & precision_565) != (want & precision_565)) {
            std::ostringstream text;
            text << "pixel (" << x + left << ", " << y + top << ") is " << std::hex << shown[i] << ", not "
                 << want;
            return text.str();
        }
    }
    return {};
}

// Ends the prefix's Wine server and every Wine process with it, and waits
// until they are gone: Wine's desktop process stays on the display it was
// first started on, so each test starts Wine afresh on its own X server.
void end_wine()
{
    child::launch how;
    how.argv = {"wineserver", "-k"};
    child::process::start(how).wait();
    how.argv = {"wineserver", "-w"};
    child::process::start(how).wait();
}

// An X server of the test's own, the test's connection to it, and Wine
// started afresh for it (and ended with it).
struct wine_display {
    xvfb server;
    screen x{server};

    explicit wine_display(const std::string &geometry) : server(geometry)
    {
        end_wine();
    }
    ~wine_display()
    {
        end_wine();
    }
    wine_display(const wine_display &) = delete;
    wine_display &operator=(const wine_display &) = delete;
};

class WineGame : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(std::getenv("WINEPREFIX"), nullptr)
            << "run by scripts/windows-check, which makes the Wine prefix";
    }

    unzipped_game game;
};

// The window fits the screen at the largest whole scale that leaves room for
// its frame (or the scale the player asks for), and shows the title screen
// there, every pixel a block; Escape then ends the game.
TEST_F(WineGame, TheTitleScreenShowsAtTheFittingScaleAndEscapeQuitsWithStatusZero)
{
    struct screen_case {
        const char *geometry;
        const char *scale_asked;
        int scale;
    };
    const screen_case cases[] = {
        {"1024x768x24", "", 1},
        {"1400x1100x24", "", 2},
        {"1400x1100x24", "1", 1},
    };
    const std::vector<Uint32> expected = title_screenshot();
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(picture_width * picture_height));
    for (const screen_case &c : cases) {
        SCOPED_TRACE(std::string(c.geometry) + ", SPARKBLADE_SCALE=" + c.scale_asked);
        const wine_display on(c.geometry);
        ASSERT_FALSE(on.server.name().empty()) << on.server.errors();
        ASSERT_TRUE(on.x.open());
        child::process played = game.start(on.server, c.scale_asked);
        const int width = picture_width * c.scale;
        const int height = picture_height * c.scale;
        std::string difference = "no window titled SPARKBLADE of " + std::to_string(width) + "x" +
                                 std::to_string(height) + " showed";
        Window window = 0;
        const bool shown = wait_for([&] {
            const std::vector<Window> windows = on.x.titled(width, height);
            if (windows.size() != 1) {
                return false;
            }
            window = windows[0];
            difference =
                first_difference(on.x.pixels(window, width, height), width, height, expected, c.scale);
            return difference.empty();
        });
        ASSERT_TRUE(shown) << difference << "\n" << played.err();
        on.x.tap(window, {XK_Escape});
        const auto ending = played.wait();
        ASSERT_TRUE(ending.has_value()) << "Escape did not end the game";
        EXPECT_TRUE(ending->exited_with(0)) << ending->describe() << "\n" << played.err();
        EXPECT_EQ(played.out(), "");
        EXPECT_EQ(game.written(), std::vector<std::string>{});
    }
}

// The window offers the desktop the game's icon, and F11 and Alt+Return each
// switch to fullscreen (the title screen at the largest scale that fits,
// centred on black) and back to the window, without reaching the menu:
// Escape then still ends the game from the title screen.
TEST_F(WineGame, TheWindowHasTheGamesIconAndF11AndAltReturnSwitchFullscreen)
{
    constexpr int screen_width = 1400;
    constexpr int screen_height = 1100;
    constexpr int window_scale = 2;
    constexpr int full_scale = 2;
    const std::vector<Uint32> expected = title_screenshot();
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(picture_width * picture_height));
    const wine_display on("1400x1100x24");
    ASSERT_FALSE(on.server.name().empty()) << on.server.errors();
    ASSERT_TRUE(on.x.open());
    child::process played = game.start(on.server, "");

    // Waits until one window of the game's of `width` x `height` shows the
    // title screen at `scale` from (`left`, `top`); that window, or 0.
    const auto showing = [&](int width, int height, int scale, int left, int top) {
        Window window = 0;
        std::string difference = "no window titled SPARKBLADE of " + std::to_string(width) + "x" +
                                 std::to_string(height) + " showed";
        const bool shown = wait_for([&] {
            const std::vector<Window> windows = on.x.titled(width, height);
            if (windows.size() != 1) {
                return false;
            }
            window = windows[0];
            difference = first_difference(on.x.pixels(window, width, height), width, height, expected, scale,
                                          left, top);
            return difference.empty();
        });
        EXPECT_TRUE(shown) << difference << "\n" << played.err();
        return shown ? window : Window{0};
    };
    Window window = showing(picture_width * window_scale, picture_height * window_scale, window_scale, 0, 0);
    ASSERT_NE(window, Window{0});
    const std::vector<icon> icons = on.x.icons(window);
    ASSERT_FALSE(icons.empty()) << "the window offers no icon";
    EXPECT_EQ(icons[0].width, 64);
    EXPECT_EQ(icons[0].height, 64);
    EXPECT_TRUE(icons[0].pixels == picture_file("dist/sparkblade.png")) << "the icon is not the game's";

    const std::vector<std::vector<KeySym>> switches = {{XK_F11}, {XK_Alt_L, XK_Return}};
    for (const std::vector<KeySym> &keys : switches) {
        SCOPED_TRACE(keys.size() == 1 ? "F11" : "Alt+Return");
        on.x.tap(window, keys);
        window =
            showing(screen_width, screen_height, full_scale, (screen_width - picture_width * full_scale) / 2,
                    (screen_height - picture_height * full_scale) / 2);
        ASSERT_NE(window, Window{0}) << "into fullscreen";
        on.x.tap(window, keys);
        window = showing(picture_width * window_scale, picture_height * window_scale, window_scale, 0, 0);
        ASSERT_NE(window, Window{0}) << "back to the window";
    }
    on.x.tap(window, {XK_Escape});
    const auto ending = played.wait();
    ASSERT_TRUE(ending.has_value()) << "Escape did not end the game";
    EXPECT_TRUE(ending->exited_with(0)) << ending->describe() << "\n" << played.err();
}

TEST_F(WineGame, AMissingPictureIsReportedOnStderrAndInAMessageBoxWithStatusOne)
{
    const wine_display on("1024x768x24");
    ASSERT_FALSE(on.server.name().empty()) << on.server.errors();
    ASSERT_TRUE(on.x.open());
    fs::remove(game.folder() / "images" / "font-purple1.png");
    child::process played = game.start(on.server, "");
    const std::string message =
        "Error: Can't load images/font-purple1.png:\nCouldn't open images/font-purple1.png\n";
    std::vector<Window> boxes;
    const bool boxed = wait_for([&] {
        boxes = on.x.titled();
        return played.err() == message && boxes.size() == 1;
    });
    ASSERT_TRUE(boxed) << "stderr: " << played.err() << "\n" << boxes.size() << " message boxes";
    on.x.tap(boxes[0], {XK_Return});
    const auto ending = played.wait();
    ASSERT_TRUE(ending.has_value()) << "the message box did not close";
    EXPECT_TRUE(ending->exited_with(1)) << ending->describe();
    EXPECT_EQ(played.err(), message);
    EXPECT_EQ(game.written(), std::vector<std::string>{});
}

}   // namespace

int main(int argc, char **argv)
{
    use_headless_drivers();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
