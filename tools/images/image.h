// Small RGBA picture type shared by the picture generator and its tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace art {

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Rgba&) const = default;
};

struct Image {
    int w = 0, h = 0;
    std::vector<Rgba> px;

    Image() = default;
    Image(int width, int height, Rgba fill = {}) : w(width), h(height), px(std::size_t(width) * std::size_t(height), fill) {}

    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h; }
    Rgba& at(int x, int y) { return px[std::size_t(y) * std::size_t(w) + std::size_t(x)]; }
    const Rgba& at(int x, int y) const { return px[std::size_t(y) * std::size_t(w) + std::size_t(x)]; }
    Rgba get(int x, int y) const { return inside(x, y) ? at(x, y) : Rgba{}; }
    void set(int x, int y, Rgba c) { if (inside(x, y)) at(x, y) = c; }
    bool operator==(const Image&) const = default;
};

// Left-facing frames are exact mirrors of the right-facing ones.
Image mirrored(const Image& src);
// Copies src onto dst at (x, y) with "over" alpha blending.
void blit(Image& dst, const Image& src, int x, int y);
// Nearest-neighbour enlargement.
Image scaled(const Image& src, int factor);

// RGBA, 8 bits per channel, fixed compression settings, no time stamp.
void write_png(const std::string& path, const Image& img);
// Reads any PNG libpng understands and expands it to RGBA 8-bit.
Image read_png(const std::string& path);

} // namespace art
