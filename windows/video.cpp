// The window on Windows. The program is linked with --wrap=SDL_SetVideoMode
// and --wrap=SDL_Flip, as on Linux: the game still opens and draws its
// 640x480x16 picture, and this layer shows it in a window of the largest
// whole-number scale that fits the screen's work area (or SPARKBLADE_SCALE),
// or fullscreen at the largest scale that fits, centred on black, every game
// pixel an exact square block. The window has the game's title; its icon is
// the executable's own (the resource SDL's window class loads).
#include "desktop.h"
#include "game.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" SDL_Surface *__real_SDL_SetVideoMode(int width, int height, int bpp, Uint32 flags);
extern "C" SDL_Surface *__wrap_SDL_SetVideoMode(int width, int height, int bpp, Uint32 flags);
extern "C" int __real_SDL_Flip(SDL_Surface *surface);
extern "C" int __wrap_SDL_Flip(SDL_Surface *surface);

namespace {

constexpr std::size_t colours_565 = 65536;

SDL_Surface *picture = nullptr;   // the game's screen: what every screen draws on
SDL_Surface *window = nullptr;    // the library's own video surface
int window_scale = 1;
int shown_scale = 1;
int shown_x = 0;
int shown_y = 0;
int desktop_width = 0;
int desktop_height = 0;
bool fullscreen = false;
std::vector<Uint32> display_value;   // each 5-6-5 colour in the window's own pixels

// The largest scale whose window, frame and title bar included, fits the
// work area that the taskbar leaves.
int fitting_window_scale()
{
    RECT area{};
    int width = desktop_width;
    int height = desktop_height;
    if (SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0) != 0) {
        width = static_cast<int>(area.right - area.left);
        height = static_cast<int>(area.bottom - area.top);
    }
    RECT frame{0, 0, 0, 0};
    AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
    return desktop::scale_within(width - static_cast<int>(frame.right - frame.left),
                                 height - static_cast<int>(frame.bottom - frame.top));
}

void prepare_conversion()
{
    display_value.resize(colours_565);
    for (std::size_t c = 0; c < colours_565; ++c) {
        const auto red = static_cast<Uint8>(((c >> 11) << 3) | (c >> 13));
        const auto green = static_cast<Uint8>((((c >> 5) & 63) << 2) | ((c >> 9) & 3));
        const auto blue = static_cast<Uint8>(((c & 31) << 3) | ((c >> 2) & 7));
        display_value[c] = SDL_MapRGB(window->format, red, green, blue);
    }
}

SDL_Surface *open_mode(bool full)
{
    if (full) {
        return __real_SDL_SetVideoMode(desktop_width, desktop_height, 0, SDL_SWSURFACE | SDL_FULLSCREEN);
    }
    return __real_SDL_SetVideoMode(screen_width * window_scale, screen_height * window_scale, 0,
                                   SDL_SWSURFACE);
}

bool show_in(bool full)
{
    SDL_Surface *opened = open_mode(full);
    const bool writable =
        opened != nullptr && (opened->format->BytesPerPixel == 2 || opened->format->BytesPerPixel == 4);
    if (!writable || opened->w < screen_width || opened->h < screen_height) {
        return false;
    }
    window = opened;
    fullscreen = full;
    shown_scale = full ? desktop::scale_within(window->w, window->h) : window_scale;
    shown_x = (window->w - screen_width * shown_scale) / 2;
    shown_y = (window->h - screen_height * shown_scale) / 2;
    prepare_conversion();
    SDL_FillRect(window, nullptr, SDL_MapRGB(window->format, 0, 0, 0));
    return true;
}

template <typename pixel>
void write_picture()
{
    const int scale = shown_scale;
    for (int y = 0; y < screen_height; ++y) {
        const auto *from = reinterpret_cast<const Uint16 *>(static_cast<const Uint8 *>(picture->pixels) +
                                                            y * picture->pitch);
        auto *first = reinterpret_cast<pixel *>(static_cast<Uint8 *>(window->pixels) +
                                                (shown_y + y * scale) * window->pitch) +
                      shown_x;
        for (int x = 0; x < screen_width; ++x) {
            std::fill_n(first + x * scale, scale, static_cast<pixel>(display_value[from[x]]));
        }
        for (int copy = 1; copy < scale; ++copy) {
            std::memcpy(reinterpret_cast<Uint8 *>(first) + copy * window->pitch, first,
                        sizeof(pixel) * static_cast<std::size_t>(screen_width * scale));
        }
    }
}

void present()
{
    if (SDL_MUSTLOCK(window) && SDL_LockSurface(window) < 0) {
        return;
    }
    if (window->format->BytesPerPixel == 4) {
        write_picture<Uint32>();
    } else {
        write_picture<Uint16>();
    }
    if (SDL_MUSTLOCK(window)) {
        SDL_UnlockSurface(window);
    }
    SDL_UpdateRect(window, 0, 0, 0, 0);
}

}   // namespace

SDL_Surface *__wrap_SDL_SetVideoMode(int width, int height, int bpp, Uint32 flags)
{
    if (picture != nullptr || !desktop::is_the_games_window(width, height, bpp, flags)) {
        return __real_SDL_SetVideoMode(width, height, bpp, flags);
    }
    SDL_WM_SetCaption(desktop::game_title, desktop::game_title);
    const SDL_VideoInfo *info = SDL_GetVideoInfo();
    desktop_width = info != nullptr ? info->current_w : 0;
    desktop_height = info != nullptr ? info->current_h : 0;
    window_scale = desktop::scale_asked().value_or(fitting_window_scale());
    if (!show_in(false)) {
        return __real_SDL_SetVideoMode(width, height, bpp, flags);
    }
    picture = desktop::make_picture();
    if (picture == nullptr) {
        return __real_SDL_SetVideoMode(width, height, bpp, flags);
    }
    desktop::open_pads();
    return picture;
}

int __wrap_SDL_Flip(SDL_Surface *surface)
{
    if (surface == nullptr || surface != picture) {
        return __real_SDL_Flip(surface);
    }
    present();
    return 0;
}

void desktop::toggle_fullscreen()
{
    if (picture == nullptr) {
        return;
    }
    const bool was_full = fullscreen;
    if (show_in(!was_full) || show_in(was_full)) {
        present();
        return;
    }
    std::fprintf(stderr, "Error: Couldn't open window:\n%s\n", SDL_GetError());
    std::exit(1);
}

void desktop::present_again()
{
    if (picture != nullptr) {
        present();
    }
}

// GDI keeps the window's picture and repaints it itself once it is shown.
void desktop::settle_new_window()
{
}
