// The window on the desktop. The program is linked with --wrap=SDL_SetVideoMode
// and --wrap=SDL_Flip: the game still opens and draws on its 640x480x16
// surface, and this layer shows that picture in a window of a whole-number
// scale of it (the largest that fits the screen's usable area, or
// SPARKBLADE_SCALE), or fullscreen, centred on black. It converts the picture
// to the display's own pixels itself, every game pixel an exact square block,
// and only the rows that changed since the last picture: both libraries' own
// 16-to-32-bit conversion at the flip costs many times more (bench/README.md).
// Only what changed goes to the screen, by the cheapest way each library has:
// classic SDL puts the changed bands of its window's shared-memory image
// (SDL_UpdateRects); on sdl12-compat the layer asks for the window at the
// scale (SDL12COMPAT_WINDOW_SCALING) with a 640x480 surface of the library's
// own that it never flips, and writes into SDL2's own window surface, reached
// at run time (SDL12COMPAT_GetWindow, SDL_GetWindowSurface), putting the
// changed bands with SDL_UpdateWindowSurfaceRects: the library's copy into a
// texture and its scaling copy of the whole window never happen, nor their
// memory. The same program runs on either library.
// The window is named SPARKBLADE, has the game's icon, and is placed in the
// room the desktop leaves it (desktop_room.cpp).
// On SDL's dummy driver, on a display whose pixels it does not know, and for
// any other request, the game's calls go through unchanged.
#include "desktop.h"
#include "game.h"

#include <SDL_image.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <algorithm>
#include <array>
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

constexpr const char *window_position_variable = "SDL_VIDEO_WINDOW_POS";
constexpr const char *window_centred_variable = "SDL_VIDEO_CENTERED";
constexpr const char *compat_scaling_variable = "SDL12COMPAT_WINDOW_SCALING";
constexpr const char *sdl2_library = "libSDL2-2.0.so.0";
// The video drivers whose windows the layer presents in.
constexpr std::array<std::string_view, 2> window_drivers = {"x11", "wayland"};

// SDL2's own surface and rectangle, as far as the layer reads them (SDL2's
// stable ABI; the SDL 1.2 headers the game is built with have other ones).
struct sdl2_pixel_format {
    Uint32 format;
    void *palette;
    Uint8 bits_per_pixel;
    Uint8 bytes_per_pixel;
    std::array<Uint8, 2> padding;
    Uint32 red_mask;
    Uint32 green_mask;
    Uint32 blue_mask;
    Uint32 alpha_mask;
};
struct sdl2_surface {
    Uint32 flags;
    sdl2_pixel_format *format;
    int w;
    int h;
    int pitch;
    void *pixels;
};
struct sdl2_rect {
    int x;
    int y;
    int w;
    int h;
};

// sdl12-compat's way to SDL2's window surface, found at run time: nothing on classic SDL.
struct window_surface_calls {
    void *(*window)() = nullptr;
    sdl2_surface *(*surface)(void *) = nullptr;
    int (*update_rects)(void *, const sdl2_rect *, int) = nullptr;
};

// Pixels the layer writes the picture into, and their layout.
struct canvas {
    Uint8 *pixels = nullptr;
    int pitch = 0;
    int width = 0;
    int height = 0;
    int bytes_per_pixel = 0;
    Uint32 red = 0;
    Uint32 green = 0;
    Uint32 blue = 0;
};

// Where the picture sits in the canvas, and how large.
struct placement {
    int scale = 1;
    int x = 0;
    int y = 0;
};

// A band of changed rows on the canvas.
struct band {
    int x;
    int y;
    int width;
    int height;
};

SDL_Surface *picture = nullptr;   // the game's screen: what every screen draws on
SDL_Surface *window = nullptr;    // the library's own video surface
SDL_Surface *icon = nullptr;      // the game's icon, 32-bit with alpha
window_surface_calls compat_calls;
bool on_window_surface = false;   // the picture goes into SDL2's window surface
placement shown_at;
int placed_width = 0;   // the canvas size the picture was placed for
int placed_height = 0;
int window_scale = 1;
int desktop_width = 0;
int desktop_height = 0;
bool fullscreen = false;
bool everything_due = true;                    // the next picture is shown whole, border and all
std::optional<desktop::point> window_corner;   // where the window's frame goes when it next opens
// A new window or mode may still be on its way to the screen (a window
// manager's, or SDL2's, own time): the whole picture is put again at most
// every repeat_ms until settle_ms have passed.
constexpr Uint32 settle_ms = 2000;
constexpr Uint32 repeat_ms = 100;
Uint32 window_opened_at = 0;
Uint32 last_put_at = 0;
std::vector<Uint16> shown;             // the picture as last shown, to find the rows that changed
std::vector<band> changed_bands;       // this picture's bands, kept between pictures
std::array<Uint32, 256> from_low{};    // a 5-6-5 pixel's display value, from its low byte
std::array<Uint32, 256> from_high{};   // ... and from its high byte: the two are ORed

// An environment variable set (or unset, for a null value) for the life of
// the object, then put back as it was.
class scoped_variable {
public:
    scoped_variable(const char *name, const char *value) : name_(name)
    {
        if (const char *before = std::getenv(name)) {
            before_ = before;
        }
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~scoped_variable()
    {
        if (before_) {
            setenv(name_, before_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    scoped_variable(const scoped_variable &) = delete;
    scoped_variable &operator=(const scoped_variable &) = delete;

private:
    const char *name_;
    std::optional<std::string> before_;
};

bool driver_presents()
{
    std::array<char, 32> name{};
    if (SDL_VideoDriverName(name.data(), static_cast<int>(name.size())) == nullptr) {
        return false;
    }
    return std::find(window_drivers.begin(), window_drivers.end(), std::string_view(name.data())) !=
           window_drivers.end();
}

// SDL2's window-surface calls, where the library is sdl12-compat and offers them.
window_surface_calls find_window_surface_calls()
{
    window_surface_calls calls;
    if (!desktop::on_sdl12_compat()) {
        return calls;
    }
    void *sdl2 = dlopen(sdl2_library, RTLD_LAZY | RTLD_NOLOAD);
    if (sdl2 == nullptr) {
        return calls;
    }
    calls.window = reinterpret_cast<void *(*)()>(dlsym(RTLD_DEFAULT, "SDL12COMPAT_GetWindow"));
    calls.surface = reinterpret_cast<sdl2_surface *(*)(void *)>(dlsym(sdl2, "SDL_GetWindowSurface"));
    calls.update_rects = reinterpret_cast<int (*)(void *, const sdl2_rect *, int)>(
        dlsym(sdl2, "SDL_UpdateWindowSurfaceRects"));
    if (calls.window == nullptr || calls.surface == nullptr || calls.update_rects == nullptr) {
        return {};
    }
    return calls;
}

bool window_surface_reachable()
{
    return compat_calls.window != nullptr;
}

// Where a window of the scale goes in the room: its frame centred in the work
// area, or at the work area's top-left corner where it is larger.
desktop::point corner_in(const desktop::room &room, int scale)
{
    const int framed_width = screen_width * scale + room.around.left + room.around.right;
    const int framed_height = screen_height * scale + room.around.top + room.around.bottom;
    return {room.work.x + std::max(0, (room.work.width - framed_width) / 2),
            room.work.y + std::max(0, (room.work.height - framed_height) / 2)};
}

// Chooses the window's scale (the largest whole one whose framed window fits
// the work area, or the player's) and, unless the player places windows, its place.
void choose_window()
{
    const desktop::room room = desktop::room_for_windows().value_or(
        desktop::room{{0, 0, desktop_width, desktop_height}, desktop::frame{}});
    const int room_width = std::max(0, room.work.width - room.around.left - room.around.right);
    const int room_height = std::max(0, room.work.height - room.around.top - room.around.bottom);
    const std::optional<int> asked = desktop::scale_asked();
    window_scale = asked.value_or(desktop::scale_within(room_width, room_height));
    const int width = screen_width * window_scale;
    const int height = screen_height * window_scale;
    const bool players_place =
        std::getenv(window_position_variable) != nullptr || std::getenv(window_centred_variable) != nullptr;
    if (!players_place) {
        window_corner = corner_in(room, window_scale);
    }
    if (asked && (width > room_width || height > room_height)) {
        std::fprintf(
            stderr,
            "sparkblade: %s=%d makes a %dx%d window, larger than the %dx%d the screen has room for%s\n",
            desktop::scale_variable, window_scale, width, height, room_width, room_height,
            players_place ? "." : "; it opens at the top-left corner.");
    }
}

bool channel_is_a_byte(Uint32 mask)
{
    return mask != 0 && (mask >> __builtin_ctz(mask)) == 0xff;
}

// Whether the layer can write these pixels: 32-bit with a byte for each of
// red, green and blue, or the picture's own 5-6-5.
bool writable(const canvas &c)
{
    if (c.pixels == nullptr) {
        return false;
    }
    if (c.bytes_per_pixel == 4) {
        return channel_is_a_byte(c.red) && channel_is_a_byte(c.green) && channel_is_a_byte(c.blue);
    }
    return c.bytes_per_pixel == 2 && c.red == 0xf800 && c.green == 0x07e0 && c.blue == 0x001f;
}

// The canvas the picture goes into now: SDL2's window surface, or the library's video surface.
std::optional<canvas> current_canvas()
{
    if (on_window_surface) {
        const sdl2_surface *s = compat_calls.surface(compat_calls.window());
        if (s == nullptr || s->format == nullptr) {
            return std::nullopt;
        }
        const sdl2_pixel_format *f = s->format;
        return canvas{static_cast<Uint8 *>(s->pixels),
                      s->pitch,
                      s->w,
                      s->h,
                      f->bytes_per_pixel,
                      f->red_mask,
                      f->green_mask,
                      f->blue_mask};
    }
    if (window == nullptr) {
        return std::nullopt;
    }
    const SDL_PixelFormat *f = window->format;
    return canvas{static_cast<Uint8 *>(window->pixels),
                  window->pitch,
                  window->w,
                  window->h,
                  f->BytesPerPixel,
                  f->Rmask,
                  f->Gmask,
                  f->Bmask};
}

// A 5- or 6-bit channel widened to 8 bits, its top bits repeated below, so
// that full white stays full white.
Uint32 widened(Uint32 value, int bits)
{
    return (value << (8 - bits)) | (value >> (2 * bits - 8));
}

// The display value of each byte of a 5-6-5 pixel: red is the high byte's
// top five bits, blue the low byte's bottom five, green three bits of each.
void prepare_conversion(const canvas &c)
{
    if (c.bytes_per_pixel != 4) {
        return;
    }
    const int red_shift = __builtin_ctz(c.red);
    const int green_shift = __builtin_ctz(c.green);
    const int blue_shift = __builtin_ctz(c.blue);
    for (Uint32 byte = 0; byte < 256; ++byte) {
        const Uint32 red = widened(byte >> 3, 5);
        const Uint32 green_high = (byte & 7) << 3;   // green's top three bits
        const Uint32 green_low = byte >> 5;          // green's bottom three bits
        const Uint32 green_from_high = (green_high << 2) | (green_high >> 4);
        const Uint32 green_from_low = green_low << 2;
        const Uint32 blue = widened(byte & 31, 5);
        from_high[byte] = (red << red_shift) | (green_from_high << green_shift);
        from_low[byte] = (green_from_low << green_shift) | (blue << blue_shift);
    }
}

// Places the picture in a canvas of a new size: centred, at the window's
// scale, or fullscreen at the largest that fits.
void place_in(const canvas &c)
{
    const int scale = fullscreen ? desktop::scale_within(c.width, c.height) : window_scale;
    shown_at = {scale, (c.width - screen_width * scale) / 2, (c.height - screen_height * scale) / 2};
    placed_width = c.width;
    placed_height = c.height;
    prepare_conversion(c);
    everything_due = true;
}

// The X window the window manager frames, if the library is on X11.
std::optional<unsigned long> top_level_window()
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWMInfo(&info) <= 0 || info.subsystem != SDL_SYSWM_X11) {
        return std::nullopt;
    }
    return info.info.x11.wmwindow != 0 ? info.info.x11.wmwindow : info.info.x11.window;
}

// Opens the fullscreen mode with the window asked to the screen's corner:
// without a window manager, SDL2 would leave a fullscreen window where the
// (centred) window was.
SDL_Surface *open_fullscreen()
{
    // Classic SDL's fullscreen window, without a window manager, shows the
    // picture shifted by where the window was: it goes to the corner first.
    if (const std::optional<unsigned long> top = top_level_window()) {
        desktop::move_to_screen_corner(*top);
    }
    const scoped_variable corner(window_position_variable, "0,0");
    const scoped_variable unscaled(compat_scaling_variable, nullptr);
    return __real_SDL_SetVideoMode(desktop_width, desktop_height, 0, SDL_SWSURFACE | SDL_FULLSCREEN);
}

// Opens the window where it belongs. On SDL2's window surface the library's
// own surface stays at the picture's size and the window is scaled by
// sdl12-compat; the layer alone draws in it.
SDL_Surface *open_window()
{
    std::string corner;
    if (window_corner) {
        corner = std::to_string(window_corner->x) + "," + std::to_string(window_corner->y);
    }
    const scoped_variable place(window_position_variable,
                                window_corner ? corner.c_str() : std::getenv(window_position_variable));
    if (on_window_surface) {
        const std::string scale = std::to_string(window_scale);
        const scoped_variable scaled(compat_scaling_variable, scale.c_str());
        return __real_SDL_SetVideoMode(screen_width, screen_height, 0, SDL_SWSURFACE);
    }
    const scoped_variable unscaled(compat_scaling_variable, nullptr);
    return __real_SDL_SetVideoMode(screen_width * window_scale, screen_height * window_scale, 0,
                                   SDL_SWSURFACE);
}

// The game's icon as SDL 1.2 takes it: 32-bit with alpha, from the built-in PNG.
SDL_Surface *load_icon()
{
    const std::span<const unsigned char> file = desktop::icon_png();
    SDL_Surface *read = IMG_Load_RW(SDL_RWFromConstMem(file.data(), static_cast<int>(file.size())), 1);
    if (read == nullptr) {
        return nullptr;
    }
    SDL_Surface *argb = SDL_CreateRGBSurface(SDL_SWSURFACE, read->w, read->h, 32, 0x00ff0000, 0x0000ff00,
                                             0x000000ff, 0xff000000);
    if (argb != nullptr) {
        SDL_SetAlpha(read, 0, SDL_ALPHA_OPAQUE);   // copied as it is, alpha and all
        SDL_BlitSurface(read, nullptr, argb, nullptr);
    }
    SDL_FreeSurface(read);
    return argb;
}

// Puts the icon on the window as _NET_WM_ICON, which taskbars read (classic
// SDL gives the window only an old-style icon pixmap).
void put_icon_on(unsigned long top)
{
    Display *display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return;
    }
    std::vector<unsigned long> values = {static_cast<unsigned long>(icon->w),
                                         static_cast<unsigned long>(icon->h)};
    SDL_LockSurface(icon);
    for (int y = 0; y < icon->h; ++y) {
        const auto *row =
            reinterpret_cast<const Uint32 *>(static_cast<const Uint8 *>(icon->pixels) + y * icon->pitch);
        values.insert(values.end(), row, row + icon->w);
    }
    SDL_UnlockSurface(icon);
    XChangeProperty(display, top, XInternAtom(display, "_NET_WM_ICON", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char *>(values.data()),
                    static_cast<int>(values.size()));
    XCloseDisplay(display);
}

// Gives the window to come its title and icon.
void name_window()
{
    SDL_WM_SetCaption(desktop::game_title, desktop::game_title);
    icon = load_icon();
    if (icon != nullptr) {
        SDL_WM_SetIcon(icon, nullptr);
    }
}

// Opens the window (or the fullscreen mode) and places the picture in it;
// false when the library refused or gave pixels the layer cannot write.
bool show_in(bool full)
{
    SDL_Surface *opened = full ? open_fullscreen() : open_window();
    if (opened == nullptr) {
        return false;
    }
    window = opened;
    fullscreen = full;
    const std::optional<canvas> target = current_canvas();
    if (!target || !writable(*target) || target->width < screen_width || target->height < screen_height) {
        return false;
    }
    place_in(*target);
    window_opened_at = SDL_GetTicks();
    if (const std::optional<unsigned long> top = top_level_window(); top && icon != nullptr) {
        put_icon_on(*top);
    }
    return true;
}

// Opens the game's window, on SDL2's window surface where there is one, else
// on the library's own surface.
bool show_window()
{
    on_window_surface = window_surface_reachable();
    if (show_in(false)) {
        return true;
    }
    on_window_surface = false;
    return show_in(false);
}

template <typename pixel>
pixel *pixel_at(const canvas &c, int x, int y)
{
    return reinterpret_cast<pixel *>(c.pixels + y * c.pitch) + x;
}

const Uint16 *picture_row(int y)
{
    return reinterpret_cast<const Uint16 *>(static_cast<const Uint8 *>(picture->pixels) + y * picture->pitch);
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

// Writes picture row y as `scale` rows of blocks into the canvas.
template <typename pixel>
void write_row(const canvas &c, int y)
{
    const int top = shown_at.y + y * shown_at.scale;
    pixel *first = pixel_at<pixel>(c, shown_at.x, top);
    widen_row(picture_row(y), first, shown_at.scale);
    const std::size_t bytes = sizeof(pixel) * static_cast<std::size_t>(screen_width * shown_at.scale);
    for (int copy = 1; copy < shown_at.scale; ++copy) {
        std::memcpy(pixel_at<pixel>(c, shown_at.x, top + copy), first, bytes);
    }
}

bool row_changed(int y)
{
    const Uint16 *now = picture_row(y);
    Uint16 *before = shown.data() + static_cast<std::size_t>(y * screen_width);
    if (!everything_due && std::memcmp(now, before, screen_width * sizeof(Uint16)) == 0) {
        return false;
    }
    std::memcpy(before, now, screen_width * sizeof(Uint16));
    return true;
}

band band_of_rows(int first_row, int end_row)
{
    const int scale = shown_at.scale;
    return {shown_at.x, shown_at.y + first_row * scale, screen_width * scale, (end_row - first_row) * scale};
}

// Converts the rows that changed into the canvas; their bands go into changed_bands.
void write_changed_rows(const canvas &c)
{
    changed_bands.clear();
    int band_start = -1;
    for (int y = 0; y <= screen_height; ++y) {
        const bool changed = y < screen_height && row_changed(y);
        if (changed) {
            if (c.bytes_per_pixel == 4) {
                write_row<Uint32>(c, y);
            } else {
                write_row<Uint16>(c, y);
            }
            if (band_start < 0) {
                band_start = y;
            }
        } else if (band_start >= 0) {
            changed_bands.push_back(band_of_rows(band_start, y));
            band_start = -1;
        }
    }
}

void clear(const canvas &c)
{
    for (int y = 0; y < c.height; ++y) {
        std::memset(c.pixels + y * c.pitch, 0, static_cast<std::size_t>(c.width * c.bytes_per_pixel));
    }
}

// Hands the changed bands (or the whole canvas) to the screen.
void put_on_screen(const canvas &c, bool whole)
{
    if (on_window_surface) {
        static std::vector<sdl2_rect> rects;
        rects.clear();
        if (whole) {
            rects.push_back({0, 0, c.width, c.height});
        } else {
            for (const band &b : changed_bands) {
                rects.push_back({b.x, b.y, b.width, b.height});
            }
        }
        if (!rects.empty()) {
            compat_calls.update_rects(compat_calls.window(), rects.data(), static_cast<int>(rects.size()));
        }
        return;
    }
    if (whole) {
        SDL_UpdateRect(window, 0, 0, 0, 0);
        return;
    }
    static std::vector<SDL_Rect> rects;
    rects.clear();
    for (const band &b : changed_bands) {
        rects.push_back({static_cast<Sint16>(b.x), static_cast<Sint16>(b.y), static_cast<Uint16>(b.width),
                         static_cast<Uint16>(b.height)});
    }
    if (!rects.empty()) {
        SDL_UpdateRects(window, static_cast<int>(rects.size()), rects.data());
    }
}

// Converts the rows that changed into the canvas and puts the bands they make on the screen.
void present()
{
    const std::optional<canvas> target = current_canvas();
    if (!target || !writable(*target) || target->width < screen_width || target->height < screen_height) {
        return;
    }
    if (target->width != placed_width || target->height != placed_height) {
        place_in(*target);
    }
    const bool locked = !on_window_surface && SDL_MUSTLOCK(window);
    if (locked && SDL_LockSurface(window) < 0) {
        return;
    }
    const bool whole = everything_due;
    if (whole) {
        clear(*target);
    }
    write_changed_rows(*target);
    if (locked) {
        SDL_UnlockSurface(window);
    }
    put_on_screen(*target, whole);
    everything_due = false;
}

}   // namespace

SDL_Surface *__wrap_SDL_SetVideoMode(int width, int height, int bpp, Uint32 flags)
{
    if (picture != nullptr || !desktop::is_the_games_window(width, height, bpp, flags) ||
        !driver_presents()) {
        return __real_SDL_SetVideoMode(width, height, bpp, flags);
    }
    name_window();
    // On sdl12-compat whatever the library itself presents needs no GPU:
    // SDL2's software renderer onto the window's own shared-memory image
    // (without it, Mesa's software OpenGL draws it again, for ~90 MB and 3x
    // the CPU), the very image the layer writes into. Classic SDL reads
    // neither; a player's own choice stands.
    setenv("SDL_RENDER_DRIVER", "software", 0);
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 0);
    const SDL_VideoInfo *info = SDL_GetVideoInfo();
    desktop_width = info != nullptr ? info->current_w : 0;
    desktop_height = info != nullptr ? info->current_h : 0;
    compat_calls = find_window_surface_calls();
    choose_window();
    if (!show_window()) {
        window = nullptr;
        return __real_SDL_SetVideoMode(width, height, bpp, flags);
    }
    picture = desktop::make_picture();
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
    if (!was_full) {
        // Leaving fullscreen puts the window back where it is now.
        if (const std::optional<unsigned long> top = top_level_window()) {
            if (const std::optional<point> corner = frame_corner(*top)) {
                window_corner = corner;
            }
        }
    }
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
