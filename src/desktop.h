// The desktop platform layer: what the program adds around the game's units on
// a desktop (the X display's loss, termination signals, the window's scale and
// fullscreen, gamepads). It is linked into the program only; the tests link
// their own null platform and the browser build its web platform instead.
// Everything it adds reaches the screens as the key presses it stands for.
#pragma once

#include <SDL.h>

struct pad_layout;   // a pad's buttons in the library's numbering (game.h)

namespace desktop {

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
