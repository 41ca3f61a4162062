/*
 * Works on RGBA pictures in memory and carries them to and from PNG files. The geometric
 * operations build a new picture and leave their source alone, while blit and keep_to_16bit change
 * the one they are given. For the 16-bit screen there are two routes: as_16bit cuts each channel
 * on its own, and dithered_16bit picks between two neighbouring levels by pixel position. Both end
 * in widened, so a colour that has been through either comes out of as_16bit unchanged.
 */
#include "image.h"

#include "png_write.h"

#include <png.h>

#include <array>
#include <stdexcept>
#include <utility>

namespace art {
namespace {

static_assert(sizeof(rgba) == 4, "a picture's pixels are written as they lie in memory");

constexpr std::array<std::pair<int, int>, 4> beside = {{{1, 0}, {-1, 0}, {0, 1}, {0, -1}}};

// "over" onto a pixel that has some alpha of its own: both colours weighted
// by how much of each shows, rounded.
rgba over(rgba top, rgba under)
{
    // The lower pixel shows only through what the upper leaves open. Half-clear 200 (alpha 128)
    // over opaque 100 gives alpha 255 and (25600 + 12700 + 127) / 255 = 150.
    const int alpha = top.a + under.a * (255 - top.a) / 255;
    auto channel = [&](int top_channel, int under_channel) {
        const int sum = top_channel * top.a + under_channel * under.a * (255 - top.a) / 255;
        return static_cast<std::uint8_t>(alpha != 0 ? (sum + alpha / 2) / alpha : 0);
    };
    return {channel(top.r, under.r), channel(top.g, under.g), channel(top.b, under.b),
            static_cast<std::uint8_t>(alpha)};
}

// The 16-bit screen keeps 5 bits of red and blue and 6 of green.
constexpr int red_blue_bits = 5;
constexpr int green_bits = 6;

// A 4x4 Bayer matrix: the order in which a flat area's pixels step up.
constexpr std::array<int, 16> bayer = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};

// Level k of a channel kept to `bits`, widened to 8 bits.
int widened(int k, int bits)
{
    // Repeating the top bits makes the highest level reach 255: 31 in 5 bits gives 248 | 7. The
    // second shift needs bits to be at least 4.
    return (k << (8 - bits)) | (k >> (2 * bits - 8));
}

// The highest level of `bits` whose widened value is at most v.
int level_under(int v, int bits)
{
    // The repeated low bits can lift the level above v: 200 in 5 bits is level 25, which widens to
    // 206, so level 24 (198) is the one under it.
    int k = v >> (8 - bits);
    if (widened(k, bits) > v) {
        --k;
    }
    return k;
}

std::uint8_t cut_to(std::uint8_t v, int bits)
{
    return static_cast<std::uint8_t>(widened(v >> (8 - bits), bits));
}

// v as the level just under it or just over it, whichever the threshold picks.
std::uint8_t dithered_to(std::uint8_t v, int bits, double threshold)
{
    const int k = level_under(v, bits);
    const int low = widened(k, bits);
    // An exact level, or the top one, has nothing to choose between.
    if (low == v || k + 1 >= (1 << bits)) {
        return static_cast<std::uint8_t>(low);
    }
    const int high = widened(k + 1, bits);
    // For 200 between 198 and 206 this is 0.25, so the 4 lowest of the 16 thresholds pick 206 and
    // the average stays near 200.
    const double along = static_cast<double>(v - low) / static_cast<double>(high - low);
    return static_cast<std::uint8_t>(along > threshold ? high : low);
}

bool opaque_beside(const image &src, int x, int y)
{
    for (const auto &[dx, dy] : beside) {
        if (src.get(x + dx, y + dy).a == 255) {
            return true;
        }
    }
    return false;
}

}   // namespace

image mirrored(const image &src)
{
    image out(src.w, src.h);
    for (int y = 0; y < src.h; ++y) {
        for (int x = 0; x < src.w; ++x) {
            out.at(src.w - 1 - x, y) = src.at(x, y);
        }
    }
    return out;
}

void blit(image &dst, const image &src, int x, int y)
{
    for (int sy = 0; sy < src.h; ++sy) {
        for (int sx = 0; sx < src.w; ++sx) {
            const rgba top = src.at(sx, sy);
            if (top.a == 0 || !dst.inside(x + sx, y + sy)) {
                continue;
            }
            rgba &under = dst.at(x + sx, y + sy);
            // A plain copy is enough when nothing of the lower pixel would show.
            under = top.a == 255 || under.a == 0 ? top : over(top, under);
        }
    }
}

image scaled(const image &src, int factor)
{
    image out(src.w * factor, src.h * factor);
    for (int y = 0; y < out.h; ++y) {
        for (int x = 0; x < out.w; ++x) {
            out.at(x, y) = src.at(x / factor, y / factor);
        }
    }
    return out;
}

image cropped(const image &src, int x, int y, int w, int h)
{
    image out(w, h);
    for (int cy = 0; cy < h; ++cy) {
        for (int cx = 0; cx < w; ++cx) {
            out.at(cx, cy) = src.get(x + cx, y + cy);
        }
    }
    return out;
}

image outlined(const image &src, rgba line)
{
    image out = src;
    for (int y = 0; y < src.h; ++y) {
        for (int x = 0; x < src.w; ++x) {
            // Tests src, not out, so fresh line pixels do not grow a line of their own. Half-clear
            // pixels neither cast nor receive one.
            if (src.at(x, y).a == 0 && opaque_beside(src, x, y)) {
                out.at(x, y) = line;
            }
        }
    }
    return out;
}

rgba as_16bit(rgba c)
{
    return {cut_to(c.r, red_blue_bits), cut_to(c.g, green_bits), cut_to(c.b, red_blue_bits), c.a};
}

rgba dithered_16bit(rgba c, int x, int y)
{
    const int cell = (y & 3) * 4 + (x & 3);
    // The half step keeps thresholds strictly between 0 and 1, from 1/32 to 31/32.
    const double threshold = (bayer[static_cast<std::size_t>(cell)] + 0.5) / 16.0;
    return {dithered_to(c.r, red_blue_bits, threshold), dithered_to(c.g, green_bits, threshold),
            dithered_to(c.b, red_blue_bits, threshold), c.a};
}

void keep_to_16bit(image &picture)
{
    for (auto &pixel : picture.px) {
        pixel = as_16bit(pixel);
    }
}

void save_png(const std::string &path, const image &picture)
{
    const png_pixels pixels{reinterpret_cast<const std::uint8_t *>(picture.px.data()), picture.w, picture.h,
                            4, static_cast<std::size_t>(picture.w) * sizeof(rgba)};
    if (!write_png(path, pixels)) {
        throw std::runtime_error("cannot write " + path);
    }
}

image read_png(const std::string &path)
{
    png_image file{};
    file.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&file, path.c_str()) == 0) {
        throw std::runtime_error("cannot read " + path + ": " + file.message);
    }
    // The format goes in between the two libpng calls: the first fills in the size, the second
    // converts to this layout.
    file.format = PNG_FORMAT_RGBA;
    image picture(static_cast<int>(file.width), static_cast<int>(file.height));
    if (png_image_finish_read(&file, nullptr, picture.px.data(), 0, nullptr) == 0) {
        png_image_free(&file);
        throw std::runtime_error("cannot decode " + path + ": " + file.message);
    }
    return picture;
}

}   // namespace art
