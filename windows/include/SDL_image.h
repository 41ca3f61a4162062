// The part of SDL_image 1.2 the game uses, provided on Windows by the
// platform's own PNG reader (png_reader.cpp).
#pragma once

#include <SDL.h>

extern "C" {

// Loads the PNG picture at `file`; null with the reason in IMG_GetError().
SDL_Surface *IMG_Load(const char *file);
}

// Why the last picture could not be loaded: SDL's error, as in SDL_image.
inline char *IMG_GetError()
{
    return SDL_GetError();
}
