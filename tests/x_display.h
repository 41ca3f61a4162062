// What the window tests need of a real X display: an Xvfb server of their
// own on a free display number, a client that finds the game's window, reads
// back what the screen shows and sends keys to the game, the pictures to
// compare with. The game runs as a child through the child-process harness.
#pragma once

#include "support/child_process.h"
#include "support/xvfb.h"
#include "test_paths.h"

#include <SDL.h>
#include <SDL_image.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using environment = std::map<std::string, std::string>;

// Long enough for a sanitized build on two busy cores; a hang never ends.
constexpr auto x_patience = std::chrono::seconds(120);
constexpr auto x_poll_interval = std::chrono::milliseconds(50);

// A picture as 0xRRGGBB values, row by row.
struct picture {
    int width = 0;
    int height = 0;
    std::vector<Uint32> pixels;

    Uint32 at(int x, int y) const
    {
        return pixels[static_cast<std::size_t>(y * width + x)];
    }
};

// A PNG of the repository (8-bit channels), as 0xRRGGBB values.
inline picture load_picture(const std::string &path)
{
    picture p;
    SDL_Surface *loaded = IMG_Load((std::string(test_paths::source_dir) + "/" + path).c_str());
    if (loaded == nullptr) {
        return p;
    }
    p.width = loaded->w;
    p.height = loaded->h;
    SDL_LockSurface(loaded);
    for (int y = 0; y < loaded->h; ++y) {
        const Uint8 *row = static_cast<const Uint8 *>(loaded->pixels) + y * loaded->pitch;
        for (int x = 0; x < loaded->w; ++x) {
            Uint32 value = 0;
            std::memcpy(&value, row + x * loaded->format->BytesPerPixel, loaded->format->BytesPerPixel);
            Uint8 r = 0;
            Uint8 g = 0;
            Uint8 b = 0;
            SDL_GetRGB(value, loaded->format, &r, &g, &b);
            p.pixels.push_back((Uint32{r} << 16) | (Uint32{g} << 8) | b);
        }
    }
    SDL_UnlockSurface(loaded);
    SDL_FreeSurface(loaded);
    return p;
}

// An X server of its own, 24-bit, of the given screen geometry ("WxHx24"),
// on a free display number; killed with the object.
using x_server = xvfb;

// A top-level window's place and size on the screen.
struct window_box {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The test's own connection to the server.
class x_client {
public:
    // No connection at all if the server did not start (never the default display).
    explicit x_client(const x_server &server)
        : display_(server.name().empty() ? nullptr : XOpenDisplay(server.name().c_str()))
    {
        // A window that goes away between two requests is no failure of the test's.
        XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
    }
    ~x_client()
    {
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
    }
    x_client(const x_client &) = delete;
    x_client &operator=(const x_client &) = delete;

    int screen_width() const
    {
        return DisplayWidth(display_, DefaultScreen(display_));
    }
    int screen_height() const
    {
        return DisplayHeight(display_, DefaultScreen(display_));
    }

    // Polls `done` until it holds, at most x_patience.
    bool wait_for(const std::function<bool()> &done) const
    {
        const auto deadline = std::chrono::steady_clock::now() + x_patience;
        while (std::chrono::steady_clock::now() < deadline) {
            if (display_ != nullptr && done()) {
                return true;
            }
            std::this_thread::sleep_for(x_poll_interval);
        }
        return false;
    }

    // The largest top-level window on show: the game's (with no window
    // manager, the game's windows are the only ones).
    window_box game_window() const
    {
        window_box largest;
        for (Window w : top_levels()) {
            XWindowAttributes a;
            if (XGetWindowAttributes(display_, w, &a) != 0 && a.map_state == IsViewable &&
                a.width * a.height > largest.width * largest.height) {
                largest = {a.x, a.y, a.width, a.height};
            }
        }
        return largest;
    }

    // Whether the screen shows `expected` with every pixel an exact
    // scale x scale block: in a window of exactly its size, or fullscreen,
    // centred, everything around it black.
    bool shows(const picture &expected, int scale, bool fullscreen)
    {
        const window_box box = game_window();
        const int width = expected.width * scale;
        const int height = expected.height * scale;
        if (fullscreen ? box.width != screen_width() || box.height != screen_height()
                       : box.width != width || box.height != height) {
            last_difference_ =
                "the window is " + std::to_string(box.width) + "x" + std::to_string(box.height);
            return false;
        }
        // The picture's place: the window's, or centred in the fullscreen
        // window. (Without a window manager SDL2 leaves a fullscreen window
        // where its window was, partly off the screen; where the window sits
        // is the window manager's to say, the picture in it the game's.)
        const int left = fullscreen ? box.x + (box.width - width) / 2 : box.x;
        const int top = fullscreen ? box.y + (box.height - height) / 2 : box.y;
        const int grab_left = std::max(box.x, 0);
        const int grab_top = std::max(box.y, 0);
        const int grab_right = std::min(box.x + box.width, screen_width());
        const int grab_bottom = std::min(box.y + box.height, screen_height());
        if (!fullscreen && (grab_left != box.x || grab_top != box.y || grab_right != box.x + box.width ||
                            grab_bottom != box.y + box.height)) {
            last_difference_ = "the window at (" + std::to_string(box.x) + ", " + std::to_string(box.y) +
                               ") is not all on the screen";
            return false;
        }
        const picture screen = grab(grab_left, grab_top, grab_right - grab_left, grab_bottom - grab_top);
        if (screen.pixels.empty()) {
            last_difference_ = "no picture could be read";
            return false;
        }
        for (int y = 0; y < screen.height; ++y) {
            for (int x = 0; x < screen.width; ++x) {
                const int px = grab_left + x - left;
                const int py = grab_top + y - top;
                const bool inside = px >= 0 && py >= 0 && px < width && py < height;
                const Uint32 want = inside ? expected.at(px / scale, py / scale) : 0;
                if (screen.at(x, y) != want) {
                    std::ostringstream text;
                    text << "screen pixel (" << grab_left + x << ", " << grab_top + y << ") is " << std::hex
                         << screen.at(x, y) << ", not " << want << "; the lit part of the window spans "
                         << lit_span(screen);
                    last_difference_ = text.str();
                    return false;
                }
            }
        }
        return true;
    }

    // What differed the last time `shows` answered no.
    std::string describe(const picture &, int, bool) const
    {
        return last_difference_ + "\n";
    }

    // Presses the keys in order and lets go of them in reverse, as X key
    // events sent to the game's windows (those that listen for keys).
    void tap(const std::vector<KeySym> &keys)
    {
        unsigned int state = 0;
        for (KeySym key : keys) {
            send_key(key, true, state);
            state |= modifier_of(key);
        }
        for (auto key = keys.rbegin(); key != keys.rend(); ++key) {
            state &= ~modifier_of(*key);
            send_key(*key, false, state);
        }
        XFlush(display_);
    }

private:
    static unsigned int modifier_of(KeySym key)
    {
        return key == XK_Alt_L || key == XK_Alt_R ? Mod1Mask : 0;
    }

    std::vector<Window> top_levels() const
    {
        std::vector<Window> found;
        Window root = 0;
        Window parent = 0;
        Window *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count) != 0) {
            found.assign(children, children + count);
            XFree(children);
        }
        return found;
    }

    void send_key(KeySym key, bool press, unsigned int state)
    {
        key_time_ += 20;
        for (Window w : top_levels()) {
            XWindowAttributes a;
            if (XGetWindowAttributes(display_, w, &a) == 0 || (a.all_event_masks & KeyPressMask) == 0) {
                continue;
            }
            XEvent event{};
            event.xkey.type = press ? KeyPress : KeyRelease;
            event.xkey.display = display_;
            event.xkey.window = w;
            event.xkey.root = DefaultRootWindow(display_);
            event.xkey.time =
                key_time_;   // apart, so that no release and press look like a held key's repeat
            event.xkey.same_screen = True;
            event.xkey.keycode = XKeysymToKeycode(display_, key);
            event.xkey.state = state;
            XSendEvent(display_, w, False, press ? KeyPressMask : KeyReleaseMask, &event);
        }
    }

    // The rectangle that holds every pixel that is not black, as text.
    static std::string lit_span(const picture &p)
    {
        int left = p.width;
        int top = p.height;
        int right = -1;
        int bottom = -1;
        for (int y = 0; y < p.height; ++y) {
            for (int x = 0; x < p.width; ++x) {
                if (p.at(x, y) != 0) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        }
        if (right < 0) {
            return "nothing (all black)";
        }
        return "(" + std::to_string(left) + ", " + std::to_string(top) + ") to (" + std::to_string(right) +
               ", " + std::to_string(bottom) + ")";
    }

    // The screen's pixels in a rectangle, as 0xRRGGBB.
    picture grab(int x, int y, int width, int height) const
    {
        picture p;
        XImage *image =
            XGetImage(display_, DefaultRootWindow(display_), x, y, static_cast<unsigned int>(width),
                      static_cast<unsigned int>(height), AllPlanes, ZPixmap);
        if (image == nullptr) {
            return p;
        }
        p.width = width;
        p.height = height;
        p.pixels.resize(static_cast<std::size_t>(width * height));
        for (int row = 0; row < height; ++row) {
            for (int column = 0; column < width; ++column) {
                p.pixels[static_cast<std::size_t>(row * width + column)] =
                    static_cast<Uint32>(XGetPixel(image, column, row) & 0xffffff);
            }
        }
        XDestroyImage(image);
        return p;
    }

    Display *display_;
    std::string last_difference_;
    Time key_time_ = 1000;
};
