// The shared PNG writer: what it writes reads back as the same pixels, rows
// are taken a stride apart, and malformed pixels or a bad path write nothing.
#include "image.h"
#include "png_write.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Round-trips small generated pictures through write_png and art::read_png, then feeds write_png
// input it has to reject. Both tests take their bytes from test_rows and their file names from
// scratch, which puts the process id in each name so that test processes running at the same time
// do not overwrite each other's files. The round trip deletes its files once a layout has passed
// its assertions, while the refusals expect no file to exist at all.
fs::path scratch(const std::string &name)
{
    return fs::temp_directory_path() / ("sparkblade-png-" + std::to_string(::getpid()) + "-" + name);
}

std::string bytes_of(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A 5x3 picture whose every byte differs from its neighbours, rows `stride`
// bytes apart with the padding filled with a marker the reader must never see.
std::vector<std::uint8_t> test_rows(int channels, std::size_t stride)
{
    // The values written below run from 1 to 17 * 2 + 3 * 19 + 1 = 92, so 0xee (238) can only be
    // padding. The stride must be at least 5 * channels, or the last row would run past the
    // buffer.
    std::vector<std::uint8_t> bytes(stride * 3, 0xee);
    for (std::size_t y = 0; y < 3; ++y) {
        for (std::size_t i = 0; i < 5 * static_cast<std::size_t>(channels); ++i) {
            bytes[y * stride + i] = static_cast<std::uint8_t>(17 * y + 3 * i + 1);
        }
    }
    return bytes;
}

}   // namespace

TEST(PngWrite, ReadsBackTheSamePixelsEveryTime)
{
    struct layout {
        const char *name;
        int channels;
        std::size_t stride;
    };
    // Five pixels take 20 bytes with four channels and 15 with three, so only the last layout has
    // padding, 9 bytes a row.
    const layout layouts[] = {{"rgba-tight", 4, 20}, {"rgb-tight", 3, 15}, {"rgb-padded", 3, 24}};
    for (const auto &l : layouts) {
        const auto bytes = test_rows(l.channels, l.stride);
        const png_pixels pixels{bytes.data(), 5, 3, l.channels, l.stride};
        const fs::path first = scratch(std::string(l.name) + "-1.png");
        const fs::path second = scratch(std::string(l.name) + "-2.png");
        ASSERT_TRUE(write_png(first.string(), pixels)) << l.name;
        ASSERT_TRUE(write_png(second.string(), pixels)) << l.name;
        EXPECT_EQ(bytes_of(first), bytes_of(second)) << l.name << ": the same pixels gave different bytes";

        const art::image back = art::read_png(first.string());
        ASSERT_EQ(back.w, 5) << l.name;
        ASSERT_EQ(back.h, 3) << l.name;
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 5; ++x) {
                const std::uint8_t *p = bytes.data() + static_cast<std::size_t>(y) * l.stride +
                                        static_cast<std::size_t>(x * l.channels);
                // Three-channel pictures must read back opaque. In rgb-padded, pixel (2, 1) starts
                // at byte 24 + 6 = 30 and is expected as 36, 39, 42, 255.
                const art::rgba expected{p[0], p[1], p[2], l.channels == 4 ? p[3] : std::uint8_t{255}};
                EXPECT_EQ(back.at(x, y), expected) << l.name << " at " << x << "," << y;
            }
        }
        fs::remove(first);
        fs::remove(second);
    }
}

TEST(PngWrite, RefusesMalformedPixelsAndBadPaths)
{
    const auto bytes = test_rows(4, 20);
    struct refusal {
        const char *name;
        png_pixels pixels;
        fs::path path;
    };
    const fs::path fine = scratch("refused.png");
    // Each row breaks one condition and keeps the others valid: a stride of 19 is one byte short
    // of 5 * 4, and the last row has good pixels but no parent folder.
    const refusal refusals[] = {
        {"no pixels", {nullptr, 5, 3, 4, 20}, fine},
        {"no width", {bytes.data(), 0, 3, 4, 20}, fine},
        {"no height", {bytes.data(), 5, 0, 4, 20}, fine},
        {"two channels", {bytes.data(), 5, 3, 2, 20}, fine},
        {"rows overlap", {bytes.data(), 5, 3, 4, 19}, fine},
        {"missing folder", {bytes.data(), 5, 3, 4, 20}, scratch("no-such-folder") / "x.png"},
    };
    for (const auto &r : refusals) {
        EXPECT_FALSE(write_png(r.path.string(), r.pixels)) << r.name;
        EXPECT_FALSE(fs::exists(r.path)) << r.name << " left a file";
    }
}
