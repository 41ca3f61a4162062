// Writing PNG files: the one PNG writer of the tools and the tests, with fixed
// settings so the same pixels always give the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// 8-bit pixels, row after row: 3 bytes a pixel (red, green, blue) or 4 (with
// alpha last); `stride` bytes from the start of one row to the next.
struct png_pixels {
    const std::uint8_t *data = nullptr;
    int width = 0;
    int height = 0;
    int channels = 4;
    std::size_t stride = 0;
};

// Writes the pixels to `path` (best compression, every row filter, no time
// stamp); false when the pixels are malformed or the file cannot be written.
bool write_png(const std::string &path, const png_pixels &pixels);
