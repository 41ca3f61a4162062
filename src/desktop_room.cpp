// Where the game's window may go on an X desktop: the part of the screen that
// panels and docks leave to windows (_NET_WORKAREA), and the frame the window
// manager will draw around the window (_NET_FRAME_EXTENTS, asked for ahead of
// the window with _NET_REQUEST_FRAME_EXTENTS on a window that is never shown).
// Without a window manager there is neither: the whole screen, no frame.
#include "desktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <vector>

namespace {

// How long a window manager that says it answers frame requests may take to
// answer one: far beyond any real one, which answers at once.
constexpr auto frame_answer_patience = std::chrono::seconds(2);

// Up to `count` 32-bit values of a window's property of the given type (Xlib
// hands them over as longs); empty when it is not there.
std::vector<long> property_values(Display *display, Window window, const char *name, Atom type, long count)
{
    std::vector<long> values;
    const Atom property = XInternAtom(display, name, True);
    if (property == None) {
        return values;
    }
    Atom actual = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long left = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, count, False, type, &actual, &format, &items, &left,
                           &data) == Success &&
        actual == type && format == 32) {
        const auto *longs = reinterpret_cast<const long *>(data);
        values.assign(longs, longs + items);
    }
    if (data != nullptr) {
        XFree(data);
    }
    return values;
}

// The work area of the desktop on show, clipped to the screen.
desktop::area work_area(Display *display)
{
    const Window root = DefaultRootWindow(display);
    const int screen = DefaultScreen(display);
    desktop::area whole{0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)};
    const std::vector<long> current = property_values(display, root, "_NET_CURRENT_DESKTOP", XA_CARDINAL, 1);
    const long desktop = current.empty() ? 0 : std::clamp(current[0], 0L, 63L);
    const std::vector<long> areas = property_values(display, root, "_NET_WORKAREA", XA_CARDINAL, 4 * 64);
    const std::size_t at = static_cast<std::size_t>(desktop) * 4;
    if (areas.size() < at + 4 || areas[at + 2] <= 0 || areas[at + 3] <= 0) {
        return whole;
    }
    const long left = std::clamp(areas[at], 0L, static_cast<long>(whole.width));
    const long top = std::clamp(areas[at + 1], 0L, static_cast<long>(whole.height));
    const long right = std::clamp(areas[at] + areas[at + 2], left, static_cast<long>(whole.width));
    const long bottom = std::clamp(areas[at + 1] + areas[at + 3], top, static_cast<long>(whole.height));
    return {static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
            static_cast<int>(bottom - top)};
}

// Whether the window manager says it answers _NET_REQUEST_FRAME_EXTENTS.
bool answers_frame_requests(Display *display)
{
    const Atom request = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", True);
    if (request == None) {
        return false;
    }
    const std::vector<long> supported =
        property_values(display, DefaultRootWindow(display), "_NET_SUPPORTED", XA_ATOM, 1024);
    return std::find(supported.begin(), supported.end(), static_cast<long>(request)) != supported.end();
}

// A frame's sizes from a window's _NET_FRAME_EXTENTS (left, right, top, bottom), if it has them.
std::optional<desktop::frame> frame_of(Display *display, Window window)
{
    const std::vector<long> extents = property_values(display, window, "_NET_FRAME_EXTENTS", XA_CARDINAL, 4);
    if (extents.size() != 4) {
        return std::nullopt;
    }
    const auto side = [](long value) { return static_cast<int>(std::clamp(value, 0L, 4096L)); };
    return desktop::frame{side(extents[0]), side(extents[1]), side(extents[2]), side(extents[3])};
}

// Waits for the window's _NET_FRAME_EXTENTS to be set, at most frame_answer_patience.
bool frame_arrives(Display *display, Window window, Atom extents)
{
    const auto deadline = std::chrono::steady_clock::now() + frame_answer_patience;
    while (true) {
        XEvent event;
        while (XCheckTypedWindowEvent(display, window, PropertyNotify, &event) != 0) {
            if (event.xproperty.atom == extents) {
                return true;
            }
        }
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= decltype(left)::zero()) {
            return false;
        }
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(left).count();
        poll(&connection, 1, static_cast<int>(ms) + 1);
        XEventsQueued(display, QueuedAfterReading);
    }
}

// The frame the window manager will put around a new top-level window, asked
// on a window of the game's own that is never shown.
desktop::frame frame_ahead(Display *display)
{
    if (!answers_frame_requests(display)) {
        return {};
    }
    const Atom request = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
    const Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
    const Window root = DefaultRootWindow(display);
    const Window probe = XCreateSimpleWindow(display, root, 0, 0, 640, 480, 0, 0, 0);
    XSelectInput(display, probe, PropertyChangeMask);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = probe;
    event.xclient.message_type = request;
    event.xclient.format = 32;
    XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
    desktop::frame found;
    if (frame_arrives(display, probe, extents)) {
        found = frame_of(display, probe).value_or(desktop::frame{});
    }
    XDestroyWindow(display, probe);
    XSync(display, False);
    return found;
}

}   // namespace

std::optional<desktop::room> desktop::room_for_windows()
{
    Display *display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return std::nullopt;
    }
    const room found{work_area(display), frame_ahead(display)};
    XCloseDisplay(display);
    return found;
}

std::optional<desktop::point> desktop::frame_corner(unsigned long window)
{
    Display *display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return std::nullopt;
    }
    std::optional<point> corner;
    int x = 0;
    int y = 0;
    Window child = None;
    if (XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child) != 0) {
        const frame around = frame_of(display, window).value_or(frame{});
        corner = point{x - around.left, y - around.top};
    }
    XCloseDisplay(display);
    return corner;
}

void desktop::move_to_screen_corner(unsigned long window)
{
    Display *display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return;
    }
    XMoveWindow(display, window, 0, 0);
    XSync(display, False);
    XCloseDisplay(display);
}
