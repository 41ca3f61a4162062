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
