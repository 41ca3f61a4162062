// Keyboard and window events as the game receives them: the one home of the
// events that the tests, the scripted sessions, the robustness drivers and the
// benchmarks push.
#pragma once

#include <SDL.h>

// A press (SDL_KEYDOWN) or release (SDL_KEYUP) of one key.
inline SDL_Event key_event(SDLKey key, Uint8 type)
{
    SDL_Event event{};
    event.type = type;
    event.key.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = key;
    return event;
}

// A pad's button pressed (SDL_JOYBUTTONDOWN) or let go of (SDL_JOYBUTTONUP), on the first pad.
inline SDL_Event pad_button(Uint8 button, Uint8 type)
{
    SDL_Event event{};
    event.type = type;
    event.jbutton.type = type;
    event.jbutton.button = button;
    event.jbutton.state = type == SDL_JOYBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    return event;
}

// The first pad's hat (d-pad) moved to `value` (SDL_HAT_LEFT, SDL_HAT_CENTERED, ...).
inline SDL_Event pad_hat(Uint8 value)
{
    SDL_Event event{};
    event.type = SDL_JOYHATMOTION;
    event.jhat.type = SDL_JOYHATMOTION;
    event.jhat.value = value;
    return event;
}

// The first pad's axis (0: the left stick across, 1: up and down) moved to `value`.
inline SDL_Event pad_axis(Uint8 axis, Sint16 value)
{
    SDL_Event event{};
    event.type = SDL_JOYAXISMOTION;
    event.jaxis.type = SDL_JOYAXISMOTION;
    event.jaxis.axis = axis;
    event.jaxis.value = value;
    return event;
}

// The window's close request.
inline SDL_Event close_request()
{
    SDL_Event event{};
    event.type = SDL_QUIT;
    return event;
}

// A mouse movement: an event no screen is interested in.
inline SDL_Event mouse_motion()
{
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.x = 10;
    event.motion.y = 10;
    return event;
}

// Queues one event behind those already waiting.
inline void push_event(SDL_Event event)
{
    SDL_PushEvent(&event);
}

// Queue a key event, a press, a release, the close request, a mouse movement.
inline void push_key(SDLKey key, Uint8 type)
{
    push_event(key_event(key, type));
}
inline void press(SDLKey key)
{
    push_key(key, SDL_KEYDOWN);
}
inline void release(SDLKey key)
{
    push_key(key, SDL_KEYUP);
}
inline void push_close_request()
{
    push_event(close_request());
}
inline void push_mouse_motion()
{
    push_event(mouse_motion());
}

// Empties the queue.
inline void drain_events()
{
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
    }
}
