// A PNG file into a surface, the way SDL_image 1.2's reader does it: 16-bit
// channels stripped to 8, small depths unpacked, grey expanded, a palette
// with a single fully transparent entry kept as a colour key (any other
// transparency expanded to RGBA), grey with alpha made RGBA; the surface is
// 8-bit with the file's palette, 24-bit RGB or 32-bit RGBA with the bytes in
// file order. Its failures say what SDL_image says.
#include "png_reader.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int no_key = -1;

// Little-endian masks for the bytes in file order: red first.
constexpr Uint32 red_mask = 0x000000ff;
constexpr Uint32 green_mask = 0x0000ff00;
constexpr Uint32 blue_mask = 0x00ff0000;
constexpr Uint32 alpha_mask = 0xff000000;

struct reader {
    png_structp png = nullptr;
    png_infop info = nullptr;

    ~reader()
    {
        png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
    }
};

void read_from_rwops(png_structp png, png_bytep data, png_size_t size)
{
    auto *source = static_cast<SDL_RWops *>(png_get_io_ptr(png));
    SDL_RWread(source, data, 1, static_cast<int>(size));   // a short read leaves zeros, as SDL_image's does
}

// libpng's own messages stay quiet: SDL_image reports every failure in one sentence.
void quiet(png_structp /*png*/, png_const_charp /*message*/)
{
}

[[noreturn]] void give_up(png_structp png, png_const_charp /*message*/)
{
    png_longjmp(png, 1);
}

// The transformations SDL_image asks of libpng; the colour key it keeps, if any.
int prepare(png_structp png, png_infop info, int color_type, png_color_16p &key_colour)
{
    png_set_strip_16(png);
    png_set_packing(png);
    if (color_type == PNG_COLOR_TYPE_GRAY) {
        png_set_expand(png);
    }
    int key = no_key;
    if (png_get_valid(png, info, PNG_INFO_tRNS) != 0) {
        png_bytep alphas = nullptr;
        int count = 0;
        png_get_tRNS(png, info, &alphas, &count, &key_colour);
        if (color_type == PNG_COLOR_TYPE_PALETTE) {
            int transparent = no_key;
            int j = 0;
            for (; j < count; ++j) {
                if (alphas[j] == 0) {
                    if (transparent >= 0) {
                        break;
                    }
                    transparent = j;
                } else if (alphas[j] != 255) {
                    break;
                }
            }
            if (j == count) {
                key = transparent;
            } else {
                png_set_expand(png);
            }
        } else {
            key = 0;   // the colour is known once the surface is
        }
    }
    if (color_type == PNG_COLOR_TYPE_GRAY_ALPHA) {
        png_set_gray_to_rgb(png);
    }
    png_read_update_info(png, info);
    return key;
}

SDL_Surface *make_surface(png_structp png, png_infop info)
{
    const auto width = static_cast<int>(png_get_image_width(png, info));
    const auto height = static_cast<int>(png_get_image_height(png, info));
    const int depth = png_get_bit_depth(png, info);
    const int channels = png_get_channels(png, info);
    const bool paletted = png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE;
    const Uint32 r = paletted ? 0 : red_mask;
    const Uint32 g = paletted ? 0 : green_mask;
    const Uint32 b = paletted ? 0 : blue_mask;
    const Uint32 a = !paletted && channels == 4 ? alpha_mask : 0;
    return SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, depth * channels, r, g, b, a);
}

// Each entry opaque: classic SDL 1.2 ignores an entry's fourth byte, but
// sdl12-compat reads it as the colour's alpha.
void copy_palette(png_structp png, png_infop info, int color_type, SDL_Palette *palette)
{
    if (palette == nullptr) {
        return;
    }
    if (color_type == PNG_COLOR_TYPE_GRAY) {
        palette->ncolors = 256;
        for (int i = 0; i < 256; ++i) {
            const auto level = static_cast<Uint8>(i);
            palette->colors[i] = {level, level, level, SDL_ALPHA_OPAQUE};
        }
        return;
    }
    png_colorp colours = nullptr;
    int count = 0;
    png_get_PLTE(png, info, &colours, &count);
    if (count > 0) {
        palette->ncolors = count;
        for (int i = 0; i < count; ++i) {
            palette->colors[i] = {colours[i].red, colours[i].green, colours[i].blue, SDL_ALPHA_OPAQUE};
        }
    }
}

// Decodes the whole picture from `source`; null with SDL's error set.
SDL_Surface *decode(SDL_RWops *source)
{
    reader r;
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, give_up, quiet);
    if (r.png == nullptr) {
        SDL_SetError("Couldn't allocate memory for PNG file or incompatible PNG dll");
        return nullptr;
    }
    r.info = png_create_info_struct(r.png);
    if (r.info == nullptr) {
        SDL_SetError("Couldn't create image information for PNG file");
        return nullptr;
    }
    SDL_Surface *volatile surface = nullptr;
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(r.png)) != 0) {
        SDL_SetError("Error reading the PNG file.");
        SDL_FreeSurface(surface);
        return nullptr;
    }
    png_set_read_fn(r.png, source, read_from_rwops);
    png_read_info(r.png, r.info);
    const int color_type = png_get_color_type(r.png, r.info);
    png_color_16p key_colour = nullptr;
    int key = prepare(r.png, r.info, color_type, key_colour);
    surface = make_surface(r.png, r.info);
    if (surface == nullptr) {
        SDL_SetError("Out of memory");
        return nullptr;
    }
    if (key != no_key) {
        if (color_type != PNG_COLOR_TYPE_PALETTE) {
            key = static_cast<int>(SDL_MapRGB(surface->format, static_cast<Uint8>(key_colour->red),
                                              static_cast<Uint8>(key_colour->green),
                                              static_cast<Uint8>(key_colour->blue)));
        }
        SDL_SetColorKey(surface, SDL_SRCCOLORKEY, static_cast<Uint32>(key));
    }
    rows.resize(static_cast<std::size_t>(surface->h));
    for (int y = 0; y < surface->h; ++y) {
        rows[static_cast<std::size_t>(y)] = static_cast<png_bytep>(surface->pixels) + y * surface->pitch;
    }
    png_read_image(r.png, rows.data());
    copy_palette(r.png, r.info, color_type, surface->format->palette);
    return surface;
}

}   // namespace

SDL_Surface *png_reader::load(const char *path)
{
    SDL_RWops *source = SDL_RWFromFile(path, "rb");
    if (source == nullptr) {
        return nullptr;   // SDL has said why it could not open it
    }
    SDL_Surface *surface = decode(source);
    SDL_RWclose(source);
    return surface;
}
