// The video driver the game draws with on the desktop. Left to themselves,
// both SDL 1.2 libraries fall back to a driver nobody asked for when the
// display does not answer: classic SDL draws into the terminal as text art
// (and takes the terminal over), SDL 1.2 on SDL2 (sdl12-compat) draws into
// memory that no screen shows, for ever. The game wants a window or nothing:
// with no driver named by the user, only the windowing ones are allowed, and
// a display that is not there is reported as any video failure.
#include "desktop.h"

#include <cstdlib>

namespace {

// The class of the game's windows: dist/sparkblade.desktop's StartupWMClass.
constexpr const char *window_class = "sparkblade";

bool set_and_not_empty(const char *name)
{
    const char *value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

}   // namespace

void desktop::choose_video_driver()
{
    if (set_and_not_empty("SDL_VIDEODRIVER")) {
        return;   // the user's own choice, dummy and text art included
    }
    // SDL2 takes a list and tries X11 first, as it would by itself; Wayland
    // only where a session names its compositor (asked otherwise, its client
    // library complains on stderr).
    const char *drivers =
        desktop::on_sdl12_compat() && set_and_not_empty("WAYLAND_DISPLAY") ? "x11,wayland" : "x11";
    setenv("SDL_VIDEODRIVER", drivers, 1);
}

void desktop::name_window_class()
{
    // Both libraries read them as they open the display; a player's own stands.
    setenv("SDL_VIDEO_X11_WMCLASS", window_class, 0);
    setenv("SDL_VIDEO_WAYLAND_WMCLASS", window_class, 0);
}
