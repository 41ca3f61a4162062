// The fixture shared by the game's tests: fake media installed, audio "on",
// an empty event queue, the virtual clock, and the C library's generator back
// at its unseeded start, so every test sees the same random numbers.
#pragma once

#include "fake_media.h"
#include "fake_platform.h"
#include "game.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

inline void push_key(SDLKey key, Uint8 type)
{
    SDL_Event event{};
    event.type = type;
    event.key.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = key;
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

class GameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake_media::install();
        fake::reset();
        use_audio = true;
        drain_events();
        std::srand(1);
    }
    void TearDown() override
    {
        fake::on_delay = nullptr;
        drain_events();
    }
};
