// Pictures in a browser: the browser's SDL decodes them while the page loads,
// and neither sets nor keeps an error text. The web platform loads them
// through it and keeps the error texts itself, the desktop library's words
// and the game's own reasons for refusing a file, so a start-up failure reads
// the same on the page as on the desktop.
#include "platform.h"

#include <SDL.h>
#include <SDL_image.h>

#include <array>
#include <cstdarg>
#include <cstdio>
#include <unistd.h>

namespace {

constexpr std::size_t error_size = 256;
std::array<char, error_size> error_text{};

}   // namespace

extern "C" {

SDL_Surface *IMG_Load(const char *file)
{
    web_startup_turn();
    if (access(file, R_OK) != 0) {
        std::snprintf(error_text.data(), error_text.size(), "Couldn't open %s", file);
        return nullptr;
    }
    SDL_Surface *image = IMG_Load_RW(SDL_RWFromFile(file, "rb"), 1);
    if (image == nullptr) {
        std::snprintf(error_text.data(), error_text.size(), "Unsupported image format");
    }
    return image;
}

void SDL_SetError(const char *format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(error_text.data(), error_text.size(), format, arguments);
    va_end(arguments);
}

const char *SDL_GetError()
{
    return error_text.data();
}

}   // extern "C"
