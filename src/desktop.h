// The desktop platform layer: what the program adds around the game's units on
// a desktop (the X display's loss, termination signals, the window's scale and
// fullscreen, gamepads). It is linked into the program only; the tests link
// their own null platform and the browser build its web platform instead.
// Everything it adds reaches the screens as the key presses it stands for.
#pragma once

#include <SDL.h>

#include <optional>
#include <span>

struct pad_layout;   // a pad's buttons in the library's numbering (game.h)

namespace desktop {

// sdl12-compat (SDL 1.2 on SDL2) reports itself as 1.2.50 or later; classic SDL 1.2 ended at 1.2.15.
// scripts/sdl12-compat-dir tells the two apart by the same number.
constexpr Uint8 first_compat_patch_level = 50;

// Whether the SDL 1.2 library the program runs on is sdl12-compat.
inline bool on_sdl12_compat()
{
    const SDL_version *library = SDL_Linked_Version();
    return library != nullptr && library->patch >= first_compat_patch_level;
}

// The game's name, as its window's title shows it.
constexpr const char *game_title = "SPARKBLADE";

// The environment variable in which the player asks for a window scale.
constexpr const char *scale_variable = "SPARKBLADE_SCALE";

// The largest window scale: 5120x3840, beyond any screen of today.
constexpr int largest_scale = 8;

// The scale the player asked for in SPARKBLADE_SCALE, if it is a whole number
// from 1 to largest_scale; anything else is said on stderr and fits the screen.
std::optional<int> scale_asked();

// The largest whole-number scale of the picture within width x height, from 1 to largest_scale.
int scale_within(int width, int height);

// Whether an SDL_SetVideoMode call asks for the game's own 640x480x16 window.
bool is_the_games_window(int width, int height, int bpp, Uint32 flags);

// The game's picture: a 640x480 surface of the same 5-6-5 pixels a 16-bit window has.
SDL_Surface *make_picture();

// Ends the process, as a termination signal asks, if one has arrived.
void end_if_signalled();

// Makes SIGTERM, SIGINT and SIGHUP end the game at its next event poll
// (a second one ends it at once), and a closed pipe never end it.
void catch_termination_signals();

// Shuts the library down as the process ends: the audio device stopped and
// the display given back as it was found.
void shut_down_library();

// Chooses a windowing video driver (X11, or Wayland on SDL2 when there is
// one) unless SDL_VIDEODRIVER names one: never text art or an invisible one.
void choose_video_driver();

// Turns one event from SDL's queue into what the screens see; false drops it.
bool translate_event(SDL_Event &event);

// Takes the oldest event the layer queued ahead of SDL's own into `event`, or
// with a null `event` only says whether one waits; false when there is none.
bool next_queued_event(SDL_Event *event);

// Names the game's windows for the desktop before the library opens a display:
// the class that the installed desktop entry's StartupWMClass names.
void name_window_class();

// The game's icon: the installed icon's PNG file, built into the program.
std::span<const unsigned char> icon_png();

// A place on the screen, in pixels from its top-left corner.
struct point {
    int x = 0;
    int y = 0;
};

// A rectangle of the screen.
struct area {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The sizes of the frame a window manager draws around a window.
struct frame {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
};

// The screen's room for a new window: its work area, and the frame around it.
struct room {
    area work;
    frame around;
};

// The room the X desktop leaves a new window; nothing without an X display.
std::optional<room> room_for_windows();

// Where the frame of the top-level X window `window` has its top-left corner
// (the window's own corner without a window manager); nothing if it is gone.
std::optional<point> frame_corner(unsigned long window);

// Moves the top-level X window `window` to the screen's top-left corner.
void move_to_screen_corner(unsigned long window);

// Switches between the window and fullscreen; nothing where the layer does not present the picture.
void toggle_fullscreen();

// Shows the whole picture again, as after the window was uncovered.
void present_again();

// Puts the whole picture on the screen again now and then for a moment after
// the window changed, until the new window is surely on show.
void settle_new_window();

// Whether the library numbers pad buttons in SDL2's game-controller order
// (sdl12-compat asked to), rather than the Linux joystick order.
bool pads_in_controller_order();

// The buttons of a pad named `name` with `buttons` buttons, in the library's numbering.
const pad_layout &layout_for_pad(const char *name, int buttons, bool controllers);

// Opens every joystick the library sees, so that its moves arrive as events.
void open_pads();

}   // namespace desktop
