// The screens' event intake on the desktop. The program is linked with
// --wrap=SDL_PollEvent, so every poll in the game's units comes here first:
// a pending termination signal ends the process, the key presses the layer
// queued itself (those a pad's move stands for) come before SDL's next event,
// and each of SDL's events is translated by the layer before a screen sees it.
#include "desktop.h"

extern "C" int __real_SDL_PollEvent(SDL_Event *event);
extern "C" int __wrap_SDL_PollEvent(SDL_Event *event);

int __wrap_SDL_PollEvent(SDL_Event *event)
{
    desktop::end_if_signalled();
    desktop::settle_new_window();
    if (desktop::next_queued_event(event)) {
        return 1;
    }
    if (event == nullptr) {
        return __real_SDL_PollEvent(nullptr);
    }
    while (__real_SDL_PollEvent(event) != 0) {
        if (desktop::translate_event(*event)) {
            return 1;
        }
        if (desktop::next_queued_event(event)) {
            return 1;
        }
    }
    return 0;
}
