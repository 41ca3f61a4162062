// Input the desktop adds to the keyboard's: F11 and Alt+Return switch
// fullscreen on every screen and reach none of them, and an uncovered window
// gets its whole picture again.
#include "desktop.h"

#include <deque>

namespace {

std::deque<SDL_Event> queued;   // key presses waiting in front of SDL's queue
bool return_taken = false;      // an Alt+Return press was taken: its release goes too

bool is_alt_return(const SDL_KeyboardEvent &key)
{
    return key.keysym.sym == SDLK_RETURN && (key.keysym.mod & KMOD_ALT) != 0;
}

// Whether a key event belongs to the fullscreen switch; a press of it switches.
bool takes_fullscreen_key(const SDL_KeyboardEvent &key)
{
    const bool pressed = key.type == SDL_KEYDOWN;
    if (key.keysym.sym == SDLK_F11) {
        if (pressed) {
            desktop::toggle_fullscreen();
        }
        return true;
    }
    if (key.keysym.sym != SDLK_RETURN) {
        return false;
    }
    if (pressed && is_alt_return(key)) {
        return_taken = true;
        desktop::toggle_fullscreen();
        return true;
    }
    if (!pressed && return_taken) {
        return_taken = false;
        return true;
    }
    return false;
}

}   // namespace

bool desktop::translate_event(SDL_Event &event)
{
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        return !takes_fullscreen_key(event.key);
    case SDL_VIDEOEXPOSE:
        present_again();
        return true;
    default:
        return true;
    }
}

bool desktop::next_queued_event(SDL_Event *event)
{
    if (queued.empty()) {
        return false;
    }
    if (event != nullptr) {
        *event = queued.front();
        queued.pop_front();
    }
    return true;
}
