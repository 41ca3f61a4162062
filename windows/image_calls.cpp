// The game's picture call on Windows: SDL_image's IMG_Load over libpng.
#include "png_reader.h"

#include <SDL_image.h>

SDL_Surface *IMG_Load(const char *file)
{
    return png_reader::load(file);
}
