// Force-included into the game's units when they are built for the browser.
// The browser's SDL headers number events the SDL 1.3 way (a key press is
// 0x300); the game keeps an event's type in 8 bits and compares it with SDL
// 1.2's numbers. After this header the game's units see SDL 1.2's numbers, and
// the web platform's event poll (platform.js) hands out events numbered alike.
#pragma once

#include <SDL.h>

namespace sdl12 {

constexpr Uint8 key_down_event = 2;   // SDL_KEYDOWN in SDL 1.2
constexpr Uint8 key_up_event = 3;     // SDL_KEYUP in SDL 1.2
constexpr Uint8 quit_event = 12;      // SDL_QUIT in SDL 1.2

}   // namespace sdl12

// The names are the library's own, so only the preprocessor can renumber them.
#define SDL_KEYDOWN sdl12::key_down_event
#define SDL_KEYUP sdl12::key_up_event
#define SDL_QUIT sdl12::quit_event
