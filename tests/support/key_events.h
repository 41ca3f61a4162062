// Keyboard and window events as the game receives them, for the tests, the
// robustness drivers and the benchmark probe.
#pragma once

#include <SDL.h>

#include <vector>

inline SDL_Event key_event(SDLKey key, Uint8 type)
{
    SDL_Event event{};
    event.type = type;
    event.key.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = key;
    return event;
}

inline void push_key(SDLKey key, Uint8 type)
{
    SDL_Event event = key_event(key, type);
    SDL_PushEvent(&event);
}

inline void press(SDLKey key) { push_key(key, SDL_KEYDOWN); }
inline void release(SDLKey key) { push_key(key, SDL_KEYUP); }

inline void push_close_request()
{
    SDL_Event event{};
    event.type = SDL_QUIT;
    SDL_PushEvent(&event);
}

// A mouse movement: an event the game is not interested in.
inline void push_mouse_motion()
{
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.x = 10;
    event.motion.y = 10;
    SDL_PushEvent(&event);
}

// Queues a press and a release of each key; SDLK_UNKNOWN queues the window's
// close request instead.
inline void queue(const std::vector<SDLKey> &keys)
{
    for (const SDLKey key : keys) {
        if (key == SDLK_UNKNOWN) {
            push_close_request();
        } else {
            press(key);
            release(key);
        }
    }
}

inline void drain_events()
{
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
    }
}
