/*
 * Makes picture files, good and damaged, and boils down what a loader makes of one to a line of
 * text that can be compared. write_all copies the committed pictures and adds crafted ones, most
 * of them built from a layout: scanlines makes the raw rows, deflated packs them, and png wraps
 * them in checksummed chunks. outcome takes a path through the file check, the loader and the
 * conversion for the screen, then hashes the pixels. It needs open_game_screen to have succeeded
 * first, because the conversion follows the current video mode. held then cuts the hash off for
 * cases whose pixels are not compared.
 */
#include "png_cases.h"

#include "game.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>

namespace {

namespace fs = std::filesystem;

constexpr const char *shown_marker = ", as shown ";   // before the picture's pixels in an outcome

std::string be32(Uint32 v)
{
    // Most significant byte first, as PNG stores its numbers: 4097 becomes 00 00 10 01.
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

std::string chunk(const std::string &tag, const std::string &data)
{
    // The checksum covers the tag and the data but not the length, and the length counts the data
    // alone: IEND has length 0 and still a checksum over its four tag bytes.
    const std::string body = tag + data;
    const auto crc = static_cast<Uint32>(
        crc32(0, reinterpret_cast<const Bytef *>(body.data()), static_cast<uInt>(body.size())));
    return be32(static_cast<Uint32>(data.size())) + body + be32(crc);
}

std::string deflated(const std::string &raw)
{
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(raw.data()),
             static_cast<uLong>(raw.size()));
    // compress has replaced the worst-case size with the real one; without the cut the chunk would
    // carry trailing zero bytes.
    out.resize(size);
    return out;
}

// The layout of a crafted picture.
struct layout {
    Uint32 width;
    Uint32 height;
    int depth;
    int colour_type;
    bool interlaced = false;
};

// Rows of `width` pixels of `l`, each with filter 0 and bytes that change along the row.
std::string rows(const layout &l, Uint32 width, Uint32 height, Uint32 seed)
{
    // Samples per pixel: three for RGB (2), two for grey with alpha (4), four for RGBA (6), one
    // for grey (0) and palette (3).
    const int channels = l.colour_type == 2 ? 3 : l.colour_type == 4 ? 2 : l.colour_type == 6 ? 4 : 1;
    // Rounded up to whole bytes, since each row starts on a byte: 9 pixels of 2 bits are 18 bits,
    // so 3 bytes.
    const Uint32 row_bytes = (width * static_cast<Uint32>(channels * l.depth) + 7) / 8;
    std::string raw;
    for (Uint32 y = 0; y < height; ++y) {
        raw += '\0';
        for (Uint32 x = 0; x < row_bytes; ++x) {
            raw += static_cast<char>((x * 37 + y * 11 + seed * 5) & 0xff);
        }
    }
    return raw;
}

// The picture's scanlines: one image, or Adam7's seven passes.
std::string scanlines(const layout &l)
{
    if (!l.interlaced) {
        return rows(l, l.width, l.height, 0);
    }
    struct pass {
        Uint32 x, y, dx, dy;
    };
    constexpr std::array<pass, 7> adam7 = {
        {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}};
    std::string raw;
    for (Uint32 p = 0; p < adam7.size(); ++p) {
        const pass &a = adam7[p];
        // Columns of this pass, rounded up: at width 13 the second pass takes columns 4 and 12,
        // (13 - 4 + 7) / 8 = 2. The comparison comes first because the unsigned subtraction would
        // wrap in a picture narrower than the pass's start.
        const Uint32 w = l.width > a.x ? (l.width - a.x + a.dx - 1) / a.dx : 0;
        const Uint32 h = l.height > a.y ? (l.height - a.y + a.dy - 1) / a.dy : 0;
        // An empty pass has no bytes at all in the file; rows would still add a filter byte per
        // row for a width of 0.
        if (w > 0 && h > 0) {
            raw += rows(l, w, h, p);
        }
    }
    return raw;
}

std::string png(const layout &l, const std::string &before_data, const std::string &data)
{
    const std::string header = be32(l.width) + be32(l.height) + static_cast<char>(l.depth) +
                               static_cast<char>(l.colour_type) + std::string(2, '\0') +
                               static_cast<char>(l.interlaced ? 1 : 0);
    // before_data goes between IHDR and IDAT, where PLTE and tRNS belong; a caller giving both
    // must put PLTE first.
    return "\x89PNG\r\n\x1a\n" + chunk("IHDR", header) + before_data + chunk("IDAT", data) +
           chunk("IEND", "");
}

std::string palette(int entries)
{
    std::string colours;
    for (int i = 0; i < entries; ++i) {
        // The casts keep the low byte, so large palettes wrap round: entry 6 has red 300 - 256 =
        // 44.
        colours += static_cast<char>(i * 50);
        colours += static_cast<char>(255 - i * 30);
        colours += static_cast<char>(i * 7);
    }
    return chunk("PLTE", colours);
}

std::string plain(const layout &l, const std::string &before_data = "")
{
    return png(l, before_data, deflated(scanlines(l)));
}

std::string le(Uint32 v, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; ++i) {
        out += static_cast<char>(v >> (8 * i));
    }
    return out;
}

// A 2 x 2 picture in the Windows bitmap format.
std::string bitmap()
{
    // The pixels start after 14 + 40 = 54 bytes of headers. Each row is 2 x 3 = 6 bytes padded to
    // 8, so two rows take 16.
    return "BM" + le(54 + 16, 4) + le(0, 4) + le(54, 4) + le(40, 4) + le(2, 4) + le(2, 4) + le(1, 2) +
           le(24, 2) + le(0, 4) + le(16, 4) + le(2835, 4) + le(2835, 4) + le(0, 4) + le(0, 4) +
           std::string(16, '\x7f');
}

void write(const fs::path &file, const std::string &bytes)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// 64-bit FNV-1a over the picture as the 16-bit screen shows it: each pixel's
// colour at 5-6-5 precision and its opacity, whatever the surface's layout.
Uint64 shown_hash(SDL_Surface *s)
{
    Uint64 hash = 0xcbf29ce484222325ull;
    const auto mix = [&hash](Uint8 byte) { hash = (hash ^ byte) * 0x100000001b3ull; };
    const int bytes = s->format->BytesPerPixel;
    for (int y = 0; y < s->h; ++y) {
        const auto *row = static_cast<const Uint8 *>(s->pixels) + y * s->pitch;
        for (int x = 0; x < s->w; ++x) {
            Uint32 value = 0;
            // A pixel may be narrower than four bytes, so value starts at zero; the copy fills its
            // low end on a little-endian machine.
            std::memcpy(&value, row + x * bytes, static_cast<std::size_t>(bytes));
            Uint8 r = 0;
            Uint8 g = 0;
            Uint8 b = 0;
            Uint8 a = 0;
            SDL_GetRGBA(value, s->format, &r, &g, &b, &a);
            if (a == SDL_ALPHA_TRANSPARENT) {
                r = g = b = 0;   // an unseen colour: the libraries leave different ones there
            }
            // Colours the screen cannot tell apart hash alike: red 0x25 and 0x27 both give 4.
            mix(static_cast<Uint8>(r >> 3));
            mix(static_cast<Uint8>(g >> 2));
            mix(static_cast<Uint8>(b >> 3));
            mix(a);
        }
    }
    return hash;
}

}   // namespace

bool png_cases::open_game_screen()
{
    return SDL_Init(SDL_INIT_VIDEO) == 0 &&
           SDL_SetVideoMode(screen_width, screen_height, screen_depth, 0) != nullptr;
}

std::vector<png_cases::picture> png_cases::write_all(const fs::path &repository, const fs::path &folder)
{
    std::vector<picture> cases;
    // The folder must not hold these pictures yet: without an overwrite option the copy throws on
    // a file that exists.
    fs::copy(repository / "images", folder / "images", fs::copy_options::recursive);
    // The iteration order is unspecified, so outcomes must be matched against the list this call
    // returns.
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(folder / "images")) {
        if (entry.path().extension() == ".png") {
            // Forward slashes on either system.
            const std::string path = fs::relative(entry.path(), folder).generic_string();
            cases.push_back({"the game's " + path, path, false});
        }
    }
    const auto crafted = [&](const std::string &name, const std::string &file, const std::string &bytes) {
        write(folder / "crafted" / file, bytes);
        cases.push_back({name, "crafted/" + file, false});
    };
    // The hostile-media table's pictures.
    crafted("XPM text without pixel rows", "xpm.png",
            "/* XPM */\nstatic char *x[] = {\n\"1 1 1 1\",\n\"a c #000000\"\n};\n");
    crafted("a good bitmap under a PNG name", "bmp.png", bitmap());
    // The header promises 1,536,000,000 bytes of pixels; only 1000 follow.
    crafted("PNM header declaring 16000x32000", "pnm.png",
            "P6\n16000 32000\n255\n" + std::string(1000, '\0'));
    crafted("a side one past the limit", "wide.png", plain({4097, 1, 8, 6}));
    crafted("at the side limit", "largest.png", plain({4096, 4096, 8, 6}));
    crafted("bit depth 3", "depth3.png", png({16, 16, 3, 6}, "", std::string("\x78\x01", 2)));
    cases.push_back({"a missing picture", "crafted/missing.png", false});
    fs::create_directories(folder / "crafted" / "folder.png");
    cases.push_back({"a folder as a picture", "crafted/folder.png", false});
    // Layouts the game's own pictures do not use.
    crafted("RGB", "rgb.png", plain({7, 5, 8, 2}));
    // The length is given because the text holds zero bytes, at which a plain literal would end.
    crafted("RGB, 16 bits, one transparent colour", "rgb16-key.png",
            plain({5, 3, 16, 2}, chunk("tRNS", std::string("\x00\x25\x00\x0b\x00\x3c", 6))));
    crafted("palette, 2 bits", "palette2.png", plain({9, 4, 2, 3}, palette(4)));
    // Each transparent colour below is the first pixel's, so that it shows,
    // and the keyed palette holds every index (one past its end is each
    // library's own guess).
    crafted("RGB, one transparent colour", "rgb-key.png",
            plain({7, 5, 8, 2}, chunk("tRNS", std::string("\x00\x00\x00\x25\x00\x4a", 6))));
    crafted("palette, one transparent entry", "palette-key.png",
            plain({6, 6, 8, 3}, palette(256) + chunk("tRNS", std::string("\x00\xff\xff", 3))));
    crafted("palette, a translucent entry", "palette-alpha.png",
            plain({6, 6, 8, 3}, palette(200) + chunk("tRNS", std::string("\xff\x80\x00", 3))));
    crafted("grey, 8 bits", "grey.png", plain({8, 3, 8, 0}));
    // SDL_image makes no picture of this one: its grey-and-alpha bytes come
    // out as a 16-bit surface whose masks classic SDL and sdl12-compat each
    // read their own way. Only its size and that it loads are held.
    write(folder / "crafted/grey4-key.png", plain({8, 3, 4, 0}, chunk("tRNS", std::string("\x00\x05", 2))));
    cases.push_back({"grey, 4 bits, one transparent level", "crafted/grey4-key.png", false, false});
    crafted("grey with alpha", "grey-alpha.png", plain({5, 5, 8, 4}));
    crafted("RGBA, 16 bits", "rgba16.png", plain({4, 4, 16, 6}));
    crafted("RGBA, interlaced", "interlaced.png", plain({13, 11, 8, 6, true}));
    // A zlib stream has 8 in the low four bits of its first byte; here they are 5.
    crafted("image data that is not deflate", "not-deflate.png",
            png({8, 8, 8, 6}, "", std::string(40, '\x55')));
    // A sound stream that ends early: 100 bytes, where 64 rows of 1 + 256 need 16448.
    crafted("image data cut short", "short.png", png({64, 64, 8, 6}, "", deflated(std::string(100, '\0'))));
    return cases;
}

std::string png_cases::outcome(SDL_Surface *(*load)(const char *), const std::string &path)
{
    if (!picture_acceptable(path.c_str())) {
        return std::string("refused by the file check: ") + SDL_GetError();
    }
    // Clears any older error, so that a text found after a failed load comes from this load.
    SDL_SetError("%s", "");
    SDL_Surface *loaded = load(path.c_str());
    if (loaded == nullptr) {
        // The reason is the library's own wording (which differs between SDL
        // 1.2's builds); that there is one is the game's concern.
        return *SDL_GetError() != '\0' ? "refused by the loader, with a reason"
                                       : "refused by the loader, silently";
    }
    SDL_Surface *shown = SDL_DisplayFormatAlpha(loaded);
    SDL_FreeSurface(loaded);
    if (shown == nullptr) {
        return std::string("not convertible: ") + SDL_GetError();
    }
    std::array<char, 128> text{};
    std::snprintf(text.data(), text.size(), "%dx%d%s%016llx", shown->w, shown->h, shown_marker,
                  static_cast<unsigned long long>(shown_hash(shown)));
    SDL_FreeSurface(shown);
    return text.data();
}

std::string png_cases::held(const picture &c, const std::string &outcome)
{
    // A refusal normally has no marker: find then gives npos and substr keeps the whole text. A
    // loaded picture is cut to its size, such as "8x3".
    return c.pixels_held ? outcome : outcome.substr(0, outcome.find(shown_marker));
}
