// The window on the desktop. The program is linked with --wrap=SDL_SetVideoMode
// and --wrap=SDL_Flip: the game still opens and draws on its 640x480x16
// surface, and this layer shows that picture in a window of a whole-number
// scale of it (the largest that fits the screen's usable area, or
// SPARKBLADE_SCALE), or fullscreen, centred on black. It converts the picture
// to the display's own pixels itself, every game pixel an exact square block,
// and only the rows that changed since the last picture: both libraries' own
// 16-to-32-bit conversion at the flip costs many times more (bench/README.md).
// On SDL's dummy driver, on a display whose pixels it does not know, and for
// any other request, the game's calls go through unchanged.
#include "desktop.h"
#include "game.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

extern "C" SDL_Surface *__real_SDL_SetVideoMode(int width, int height, int bpp, Uint32 flags);
extern "C" SDL_Surface *__wrap_SDL_SetVideoMode(int width, int height, int bpp, Uint32 flags);
extern "C" int __real_SDL_Flip(SDL_Surface *surface);
extern "C" int __wrap_SDL_Flip(SDL_Surface *surface);

namespace {

constexpr int largest_scale = 8;   // 5120x3840: beyond any screen of today
constexpr const char *scale_variable = "SPARKBLADE_SCALE";
constexpr const char *window_position_variable = "SDL_VIDEO_WINDOW_POS";
// The video drivers whose windows the layer presents in.
constexpr std::array<std::string_view, 2> window_drivers = {"x11", "wayland"};

// Where the picture sits in the library's surface, and how large.
struct placement {
    int scale = 1;
    int x = 0;
    int y = 0;
};

SDL_Surface *picture = nullptr;   // the game's screen: what every screen draws on
SDL_Surface *window = nullptr;    // the library's own video surface
placement shown_at;
int window_scale = 1;
int desktop_width = 0;
int desktop_height = 0;
bool fullscreen = false;
bool everything_due = true;   // the next picture is shown whole, border and all
// A new window or mode may still be on its way to the screen (a window
// manager's, or SDL2's, own time): the whole picture is put again at most
// every repeat_ms until settle_ms have passed.
constexpr Uint32 settle_ms = 2000;
constexpr Uint32 repeat_ms = 100;
Uint32 window_opened_at = 0;
Uint32 last_put_at = 0;
std::vector<Uint16> shown;             // the picture as last shown, to find the rows that changed
std::vector<Uint32> scaled_row;        // one converted row before it is widened
std::array<Uint32, 256> from_low{};    // a 5-6-5 pixel's display value, from its low byte
std::array<Uint32, 256> from_high{};   // ... and from its high byte: the two are ORed

bool driver_presents()
{
    std::array<char, 32> name{};
    if (SDL_VideoDriverName(name.data(), static_cast<int>(name.size())) == nullptr) {
        return false;
    }
    return std::find(window_drivers.begin(), window_drivers.end(), std::string_view(name.data())) !=
           window_drivers.end();
}

// The scale the player asked for, if SPARKBLADE_SCALE holds one.
std::optional<int> scale_asked()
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

// The part of the screen that panels and docks leave to windows, as the
// window manager publishes it; nothing without one.
std::optional<SDL_Rect> usable_area()
{
    Display *display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return std::nullopt;
    }
    std::optional<SDL_Rect> area;
    const Atom workarea = XInternAtom(display, "_NET_WORKAREA", True);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long left = 0;
    unsigned char *data = nullptr;
    if (workarea != None &&
        XGetWindowProperty(display, DefaultRootWindow(display), workarea, 0, 4, False, XA_CARDINAL, &type,
                           &format, &count, &left, &data) == Success &&
        type == XA_CARDINAL && format == 32 && count == 4) {
        const auto *values = reinterpret_cast<const long *>(data);
        area = SDL_Rect{0, 0, static_cast<Uint16>(std::clamp(values[2], 0L, 65535L)),
                        static_cast<Uint16>(std::clamp(values[3], 0L, 65535L))};
    }
    if (data != nullptr) {
        XFree(data);
    }
    XCloseDisplay(display);
    return area;
}

// The largest whole-number scale of the picture within width x height, at least 1.
int scale_within(int width, int height)
{
    return std::clamp(std::min(width / screen_width, height / screen_height), 1, largest_scale);
}

int fitting_window_scale()
{
    int width = desktop_width;
    int height = desktop_height;
    if (const std::optional<SDL_Rect> area = usable_area(); area && area->w > 0 && area->h > 0) {
        width = std::min(width, static_cast<int>(area->w));
        height = std::min(height, static_cast<int>(area->h));
    }
    return scale_within(width, height);
}

bool channel_is_a_byte(Uint32 mask)
{
    return mask != 0 && (mask >> __builtin_ctz(mask)) == 0xff;
}

// Whether the layer can write this surface's pixels: 32-bit with a byte for
// each of red, green and blue, or the picture's own 5-6-5.
bool writable(const SDL_Surface *surface)
{
    const SDL_PixelFormat *f = surface->format;
    if (f->BytesPerPixel == 4) {
        return channel_is_a_byte(f->Rmask) && channel_is_a_byte(f->Gmask) && channel_is_a_byte(f->Bmask);
    }
    return f->BytesPerPixel == 2 && f->Rmask == 0xf800 && f->Gmask == 0x07e0 && f->Bmask == 0x001f;
}

// A 5- or 6-bit channel widened to 8 bits, its top bits repeated below, so
// that full white stays full white.
Uint32 widened(Uint32 value, int bits)
{
    return (value << (8 - bits)) | (value >> (2 * bits - 8));
}

// The display value of each byte of a 5-6-5 pixel: red is the high byte's
// top five bits, blue the low byte's bottom five, green three bits of each.
void prepare_conversion(const SDL_PixelFormat *f)
{
    for (Uint32 byte = 0; byte < 256; ++byte) {
        const Uint32 red = widened(byte >> 3, 5);
        const Uint32 green_high = (byte & 7) << 3;   // green's top three bits
        const Uint32 green_low = byte >> 5;          // green's bottom three bits
        const Uint32 green_from_high = (green_high << 2) | (green_high >> 4);
        const Uint32 green_from_low = green_low << 2;
        const Uint32 blue = widened(byte & 31, 5);
        from_high[byte] = (red << f->Rshift) | (green_from_high << f->Gshift);
        from_low[byte] = (green_from_low << f->Gshift) | (blue << f->Bshift);
    }
}

placement centred(int scale)
{
    return {scale, (window->w - screen_width * scale) / 2, (window->h - screen_height * scale) / 2};
}

// Opens the fullscreen mode with the window asked to the screen's corner:
// without a window manager, SDL2 would leave a fullscreen window where the
// (centred) window was. The player's own placement comes back afterwards.
SDL_Surface *open_fullscreen()
{
    const char *position = std::getenv(window_position_variable);
    const std::string players = position != nullptr ? position : "";
    setenv(window_position_variable, "0,0", 1);
    SDL_Surface *opened =
        __real_SDL_SetVideoMode(desktop_width, desktop_height, 0, SDL_SWSURFACE | SDL_FULLSCREEN);
    if (position != nullptr) {
        setenv(window_position_variable, players.c_str(), 1);
    } else {
        unsetenv(window_position_variable);
    }
    return opened;
}

SDL_Surface *open_mode(bool full)
{
    if (full) {
        return open_fullscreen();
    }
    return __real_SDL_SetVideoMode(screen_width * window_scale, screen_height * window_scale, 0,
                                   SDL_SWSURFACE);
}

// Opens the window (or the fullscreen mode) and places the picture in it;
// false when the library refused or gave pixels the layer cannot write.
bool show_in(bool full)
{
    SDL_Surface *opened = open_mode(full);
    if (opened == nullptr || !writable(opened) || opened->w < screen_width || opened->h < screen_height) {
        return false;
    }
    window = opened;
    fullscreen = full;
    prepare_conversion(window->format);
    shown_at = centred(full ? scale_within(window->w, window->h) : window_scale);
    scaled_row.assign(static_cast<std::size_t>(screen_width * shown_at.scale), 0);
    everything_due = true;
    window_opened_at = SDL_GetTicks();
    return true;
}

template <typename pixel>
pixel *row_at(SDL_Surface *surface, int x, int y)
{
    return reinterpret_cast<pixel *>(static_cast<Uint8 *>(surface->pixels) + y * surface->pitch) + x;
}

void widen_row(const Uint16 *from, Uint32 *to, int scale)
{
    if (scale == 1) {
        for (int x = 0; x < screen_width; ++x) {
            to[x] = from_low[from[x] & 0xff] | from_high[from[x] >> 8];
        }
        return;
    }
    for (int x = 0; x < screen_width; ++x) {
        const Uint32 value = from_low[from[x] & 0xff] | from_high[from[x] >> 8];
        std::fill_n(to + x * scale, scale, value);
    }
}

void widen_row(const Uint16 *from, Uint16 *to, int scale)
{
    for (int x = 0; x < screen_width; ++x) {
        std::fill_n(to + x * scale, scale, from[x]);
    }
}

// Writes picture row y as `scale` rows of blocks into the window.
template <typename pixel>
void write_row(int y)
{
    const Uint16 *from = row_at<Uint16>(picture, 0, y);
    const int top = shown_at.y + y * shown_at.scale;
    pixel *first = row_at<pixel>(window, shown_at.x, top);
    widen_row(from, first, shown_at.scale);
    const std::size_t bytes = sizeof(pixel) * static_cast<std::size_t>(screen_width * shown_at.scale);
    for (int copy = 1; copy < shown_at.scale; ++copy) {
        std::memcpy(row_at<pixel>(window, shown_at.x, top + copy), first, bytes);
    }
}

bool row_changed(int y)
{
    const Uint16 *now = row_at<Uint16>(picture, 0, y);
    Uint16 *before = shown.data() + static_cast<std::size_t>(y * screen_width);
    if (!everything_due && std::memcmp(now, before, screen_width * sizeof(Uint16)) == 0) {
        return false;
    }
    std::memcpy(before, now, screen_width * sizeof(Uint16));
    return true;
}

SDL_Rect band(int first_row, int end_row)
{
    const int scale = shown_at.scale;
    return {static_cast<Sint16>(shown_at.x), static_cast<Sint16>(shown_at.y + first_row * scale),
            static_cast<Uint16>(screen_width * scale), static_cast<Uint16>((end_row - first_row) * scale)};
}

// Converts the rows that changed into the window and hands the library the
// bands they make to put on the screen.
void present()
{
    std::vector<SDL_Rect> bands;
    if (SDL_MUSTLOCK(window) && SDL_LockSurface(window) < 0) {
        return;
    }
    if (everything_due) {
        SDL_FillRect(window, nullptr, SDL_MapRGB(window->format, 0, 0, 0));
    }
    int band_start = -1;
    for (int y = 0; y <= screen_height; ++y) {
        const bool changed = y < screen_height && row_changed(y);
        if (changed) {
            if (window->format->BytesPerPixel == 4) {
                write_row<Uint32>(y);
            } else {
                write_row<Uint16>(y);
            }
            if (band_start < 0) {
                band_start = y;
            }
        } else if (band_start >= 0) {
            bands.push_back(band(band_start, y));
            band_start = -1;
        }
    }
    if (SDL_MUSTLOCK(window)) {
        SDL_UnlockSurface(window);
    }
    if (everything_due) {
        SDL_UpdateRect(window, 0, 0, 0, 0);
    } else if (!bands.empty()) {
        SDL_UpdateRects(window, static_cast<int>(bands.size()), bands.data());
    }
    everything_due = false;
}

bool is_the_games_window(int width, int height, int bpp, Uint32 flags)
{
    return width == screen_width && height == screen_height && bpp == screen_depth && flags == 0;
}

// The game's surface: the same 5-6-5 pixels a 16-bit window would have.
SDL_Surface *make_picture()
{
    return SDL_CreateRGBSurface(SDL_SWSURFACE, screen_width, screen_height, screen_depth, 0xf800, 0x07e0,
                                0x001f, 0);
}

}   // namespace

SDL_Surface *__wrap_SDL_SetVideoMode(int width, int height, int bpp, Uint32 flags)
{
    if (picture != nullptr || !is_the_games_window(width, height, bpp, flags) || !driver_presents()) {
        return __real_SDL_SetVideoMode(width, height, bpp, flags);
    }
    // On sdl12-compat the layer's finished picture needs no GPU: SDL2's
    // software renderer onto the window's own shared-memory image (without
    // it, Mesa's software OpenGL draws it again, for ~90 MB and 3x the CPU).
    // Classic SDL reads neither; a player's own choice stands.
    setenv("SDL_RENDER_DRIVER", "software", 0);
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 0);
    const SDL_VideoInfo *info = SDL_GetVideoInfo();
    desktop_width = info != nullptr ? info->current_w : 0;
    desktop_height = info != nullptr ? info->current_h : 0;
    window_scale = scale_asked().value_or(fitting_window_scale());
    if (!show_in(false)) {
        window = nullptr;
        return __real_SDL_SetVideoMode(width, height, bpp, flags);
    }
    picture = make_picture();
    if (picture == nullptr) {
        return __real_SDL_SetVideoMode(width, height, bpp, flags);
    }
    shown.assign(static_cast<std::size_t>(screen_width * screen_height), 0);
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

void desktop::settle_new_window()
{
    if (picture == nullptr) {
        return;
    }
    const Uint32 now = SDL_GetTicks();
    if (now - window_opened_at < settle_ms && now - last_put_at >= repeat_ms) {
        last_put_at = now;
        present_again();
    }
}

void desktop::present_again()
{
    if (picture == nullptr) {
        return;
    }
    everything_due = true;
    present();
}
