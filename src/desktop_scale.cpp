// The window's scale and the game's own picture, the same on every desktop
// (Linux and Windows): the player's SPARKBLADE_SCALE, the largest whole
// number that fits, and the 640x480 5-6-5 surface the screens draw on.
#include "desktop.h"
#include "game.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string_view>

std::optional<int> desktop::scale_asked()
{
    const char *text = std::getenv(scale_variable);
    if (text == nullptr || *text == '\0') {
        return std::nullopt;
    }
    const std::string_view value(text);
    int scale = 0;
    const auto [end, failure] = std::from_chars(value.data(), value.data() + value.size(), scale);
    if (failure != std::errc{} || end != value.data() + value.size() || scale < 1 || scale > largest_scale) {
        std::fprintf(stderr, "sparkblade: %s=%s is not a whole number from 1 to %d; fitting the screen.\n",
                     scale_variable, text, largest_scale);
        return std::nullopt;
    }
    return scale;
}

int desktop::scale_within(int width, int height)
{
    return std::clamp(std::min(width / screen_width, height / screen_height), 1, largest_scale);
}

bool desktop::is_the_games_window(int width, int height, int bpp, Uint32 flags)
{
    return width == screen_width && height == screen_height && bpp == screen_depth && flags == 0;
}

SDL_Surface *desktop::make_picture()
{
    return SDL_CreateRGBSurface(SDL_SWSURFACE, screen_width, screen_height, screen_depth, 0xf800, 0x07e0,
                                0x001f, 0);
}
