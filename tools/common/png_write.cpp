/*
 * Writes 8-bit RGB or RGBA pixels to a PNG file through libpng. The pixels are checked before the
 * file is opened, so a refused picture leaves whatever is at the path untouched. A failed check,
 * open, encode or close comes back as false.
 */
#include "png_write.h"

#include <png.h>

#include <cstdio>
#include <vector>

namespace {

constexpr int best_compression = 9;
constexpr int default_strategy = 0;

bool well_formed(const png_pixels &pixels)
{
    const bool has_alpha = pixels.channels == 4;
    const bool plain = pixels.channels == 3;
    // Rows may carry padding: 5 RGB pixels need a stride of at least 15 bytes, so 16 passes and 14
    // does not.
    return pixels.data != nullptr && pixels.width > 0 && pixels.height > 0 && (has_alpha || plain) &&
           pixels.stride >=
               static_cast<std::size_t>(pixels.width) * static_cast<std::size_t>(pixels.channels);
}

std::vector<png_bytep> row_pointers(const png_pixels &pixels)
{
    std::vector<png_bytep> rows(static_cast<std::size_t>(pixels.height));
    for (std::size_t y = 0; y < rows.size(); ++y) {
        // libpng takes non-const rows but only reads them while writing.
        rows[y] = const_cast<png_bytep>(pixels.data + y * pixels.stride);
    }
    return rows;
}

// Everything libpng does for one file; false when it reports an error.
bool encode(std::FILE *file, const png_pixels &pixels)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // Also null when png itself could not be created, so one test covers both failures.
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Must come before setjmp: a libpng error jumps back there, and would skip the destructor of a
    // vector created after it.
    std::vector<png_bytep> rows = row_pointers(pixels);
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_compression_level(png, best_compression);
    png_set_compression_strategy(png, default_strategy);
    png_set_filter(png, 0, PNG_ALL_FILTERS);
    const int colour_type = pixels.channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB;
    png_set_IHDR(png, info, static_cast<png_uint_32>(pixels.width), static_cast<png_uint_32>(pixels.height),
                 8, colour_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}   // namespace

bool write_png(const std::string &path, const png_pixels &pixels)
{
    if (!well_formed(pixels)) {
        return false;
    }
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool encoded = encode(file, pixels);
    // Closes even after a failed encode. Buffered bytes are flushed here, so a full disk may show
    // up only now.
    const bool closed = std::fclose(file) == 0;
    return encoded && closed;
}
