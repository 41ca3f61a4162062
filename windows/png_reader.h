// Pictures on Windows: the game's two image calls (IMG_Load of a PNG file,
// IMG_GetError) over libpng, giving the surfaces SDL_image 1.2 gives on
// Linux, where no Windows build of SDL_image can be fetched.
#pragma once

#include <SDL.h>

namespace png_reader {

// Reads the PNG file at `path` into a new surface laid out as SDL_image
// 1.2's PNG reader lays it out; null with SDL's error set, in its words,
// when the file cannot be opened or read.
SDL_Surface *load(const char *path);

}   // namespace png_reader
