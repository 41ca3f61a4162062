// The picture generator's RGBA picture and what every part of it does with one:
// mirror, blend, enlarge, cut out, outline, read and write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace art {

// One pixel, 8 bits a channel, alpha not premultiplied.
struct rgba {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 0;

    bool operator==(const rgba &) const = default;
};

// A w x h picture, row after row; every pixel starts see-through unless filled.
struct image {
    int w = 0;
    int h = 0;
    std::vector<rgba> px;

    image() = default;
    // A width x height picture filled with `fill`.
    image(int width, int height, rgba fill = {})
        : w(width), h(height), px(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill)
    {
    }

    // True when (x, y) lies on the picture.
    bool inside(int x, int y) const
    {
        return x >= 0 && y >= 0 && x < w && y < h;
    }
    // The pixel at (x, y), which must lie on the picture.
    rgba &at(int x, int y)
    {
        return px[index(x, y)];
    }
    // The pixel at (x, y), which must lie on the picture.
    const rgba &at(int x, int y) const
    {
        return px[index(x, y)];
    }
    // The pixel at (x, y), or see-through off the picture.
    rgba get(int x, int y) const
    {
        return inside(x, y) ? at(x, y) : rgba{};
    }
    // Sets the pixel at (x, y); nothing off the picture.
    void set(int x, int y, rgba colour)
    {
        if (inside(x, y)) {
            at(x, y) = colour;
        }
    }

    bool operator==(const image &) const = default;

private:
    std::size_t index(int x, int y) const
    {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x);
    }
};

// The picture flipped left to right: left-facing frames mirror right-facing ones.
image mirrored(const image &src);
// Lays src over dst with its top-left corner at (x, y), blending by alpha ("over").
void blit(image &dst, const image &src, int x, int y);
// Each pixel enlarged to a factor x factor square.
image scaled(const image &src, int factor);
// The w x h part of src whose top-left corner is (x, y); see-through off src.
image cropped(const image &src, int x, int y, int w, int h);
// Adds a one-pixel `line` on every see-through pixel beside an opaque one
// (left, right, above or below).
image outlined(const image &src, rgba line);

// The colour the game's 16-bit (5-6-5) screen shows for c: each channel cut
// to its top 5 or 6 bits and widened back to 8 by repeating them; alpha kept.
rgba as_16bit(rgba c);
// c as one of the two nearest colours the 16-bit screen shows, chosen by an
// ordered (4x4 Bayer) threshold at (x, y), so a smooth gradient keeps its
// slope on that screen as a fine even pattern instead of bands.
rgba dithered_16bit(rgba c, int x, int y);
// Every pixel as the 16-bit screen shows it (as_16bit).
void keep_to_16bit(image &picture);

// Writes the picture as an RGBA PNG, the same bytes every time; throws on failure.
void save_png(const std::string &path, const image &picture);
// Reads any PNG libpng understands, as 8-bit RGBA; throws on failure.
image read_png(const std::string &path);

}   // namespace art
