/*
 * Mirrors, blends and enlarges pictures in memory, and writes and reads them as PNG files. The
 * writer uses libpng's row-based interface, where errors come back as a jump, and the reader its
 * simplified one, where they come back as a zero result. Both turn a failure into a
 * std::runtime_error that names the path.
 */
#include "image.h"

#include <png.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace art {

Image mirrored(const Image& src)
{
    Image out(src.w, src.h);
    for (int y = 0; y < src.h; ++y)
        for (int x = 0; x < src.w; ++x)
            out.at(src.w - 1 - x, y) = src.at(x, y);
    return out;
}

void blit(Image& dst, const Image& src, int ox, int oy)
{
    for (int y = 0; y < src.h; ++y)
        for (int x = 0; x < src.w; ++x) {
            const Rgba s = src.at(x, y);
            // Skipping here also clips, so ox and oy may be negative or run past the far edge.
            if (s.a == 0 || !dst.inside(ox + x, oy + y))
                continue;
            Rgba& d = dst.at(ox + x, oy + y);
            if (s.a == 255 || d.a == 0) {
                d = s;
                continue;
            }
            // "over" for a destination with its own alpha
            const int outA = s.a + d.a * (255 - s.a) / 255;
            auto ch = [&](int sc, int dc) {
                // Each colour is weighted by its share of the result and divided by outA again,
                // because the stored colours are not premultiplied.
                const int num = sc * s.a + dc * d.a * (255 - s.a) / 255;
                return std::uint8_t(outA ? (num + outA / 2) / outA : 0);
            };
            d = {ch(s.r, d.r), ch(s.g, d.g), ch(s.b, d.b), std::uint8_t(outA)};
        }
}

Image scaled(const Image& src, int f)
{
    Image out(src.w * f, src.h * f);
    for (int y = 0; y < out.h; ++y)
        for (int x = 0; x < out.w; ++x)
            out.at(x, y) = src.at(x / f, y / f);
    return out;
}

namespace {
// unique_ptr calls this only for a non-null pointer, so a failed fopen never reaches fclose.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;
} // namespace

void write_png(const std::string& path, const Image& img)
{
    File f(std::fopen(path.c_str(), "wb"));
    if (!f)
        throw std::runtime_error("cannot write " + path);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        throw std::runtime_error("libpng: out of memory");
    }
    // The row pointers point into img's own pixels, with no copy made. The vector is built before
    // setjmp, so a jump back does not cross its construction.
    std::vector<png_bytep> rows(std::size_t(img.h));
    for (int y = 0; y < img.h; ++y)
        rows[std::size_t(y)] = const_cast<png_bytep>(reinterpret_cast<const png_byte*>(&img.px[std::size_t(y) * std::size_t(img.w)]));
    // With no error handlers given above, a libpng error in the calls below lands here, with a
    // non-zero result.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("libpng failed writing " + path);
    }
    png_init_io(png, f.get());
    // Fixed settings so the same picture always gives the same bytes.
    png_set_compression_level(png, 9);
    png_set_compression_strategy(png, 0);
    png_set_filter(png, 0, PNG_ALL_FILTERS);
    png_set_IHDR(png, info, png_uint_32(img.w), png_uint_32(img.h), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
}

Image read_png(const std::string& path)
{
    png_image pi{};
    pi.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&pi, path.c_str()))
        throw std::runtime_error("cannot read " + path + ": " + pi.message);
    // Set after the header is read and before the pixels are, so palette, grey or 16-bit files
    // also arrive as 4 bytes a pixel.
    pi.format = PNG_FORMAT_RGBA;
    Image img(int(pi.width), int(pi.height));
    if (!png_image_finish_read(&pi, nullptr, img.px.data(), 0, nullptr)) {
        png_image_free(&pi);
        throw std::runtime_error("cannot decode " + path + ": " + pi.message);
    }
    return img;
}

} // namespace art
