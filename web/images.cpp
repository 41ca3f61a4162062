// Pictures in a browser: the browser's SDL decodes them while the page loads,
// and sets no error text when one cannot be loaded. The web platform loads
// them through it and keeps the desktop library's messages, so a start-up
// failure reads the same on the page as on the desktop.
#include <SDL.h>
#include <SDL_image.h>

#include <array>
#include <cstdio>
#include <unistd.h>

namespace {

constexpr std::size_t error_size = 256;
std::array<char, error_size> error_text{};

} // namespace

extern "C" {

SDL_Surface *IMG_Load(const char *file)
{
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

const char *SDL_GetError()
{
    return error_text.data();
}

} // extern "C"
