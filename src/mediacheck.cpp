// What a media file must be before a decoder sees it. The media tree is
// outside input (players replace pictures and sounds), and the libraries trust
// what a file's header declares: IMG_Load picks a decoder by content, not by
// name, and the classic mixer's converter has no guard against a sample rate
// of 0 or 1. The headers are read with the C library's files, which every
// platform of the game provides (the browser's SDL has no real file streams).
#include "game.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// No picture of the game is larger than the screen. 4096 on a side leaves a
// replacement picture more than six times the screen's width and still
// bounds one picture to 64 MB in the 32-bit display format (and as much again
// while it is being converted).
constexpr Uint32 picture_side_limit = 4096;
// Every picture stays loaded for the whole session, so their pixels are also
// bounded together: the game's own pictures hold under a million; this is
// room for two pictures at the side limit, 128 MB held in all, where 76 of
// them would hold nearly 5 GB.
constexpr Uint64 registry_pixel_limit = 2 * Uint64{picture_side_limit} * picture_side_limit;
Uint64 registry_pixels = 0;

constexpr std::array<Uint8, 8> png_signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr Uint32 png_chunk_length_limit = 0x7fffffff;
constexpr Uint32 png_header_length = 13;

constexpr Uint32 chunk_tag_value(const char (&tag)[5])
{
    return (static_cast<Uint32>(static_cast<Uint8>(tag[0])) << 24) |
           (static_cast<Uint32>(static_cast<Uint8>(tag[1])) << 16) |
           (static_cast<Uint32>(static_cast<Uint8>(tag[2])) << 8) |
           static_cast<Uint32>(static_cast<Uint8>(tag[3]));
}

// The CRC-32 of PNG chunks (and of zip and gzip): reflected polynomial 0xedb88320.
constexpr std::array<Uint32, 256> make_crc_table()
{
    std::array<Uint32, 256> table{};
    for (Uint32 n = 0; n < table.size(); ++n) {
        Uint32 c = n;
        for (int bit = 0; bit < 8; ++bit) {
            c = (c & 1u) != 0 ? 0xedb88320u ^ (c >> 1) : c >> 1;
        }
        table[n] = c;
    }
    return table;
}
constexpr std::array<Uint32, 256> crc_table = make_crc_table();

// Continues a CRC (start from 0xffffffff, finish by inverting) over `size` bytes.
Uint32 crc_update(Uint32 crc, const Uint8 *bytes, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i) {
        crc = crc_table[(crc ^ bytes[i]) & 0xffu] ^ (crc >> 8);
    }
    return crc;
}

Uint32 big_endian_32(const Uint8 *b)
{
    return (Uint32{b[0]} << 24) | (Uint32{b[1]} << 16) | (Uint32{b[2]} << 8) | Uint32{b[3]};
}

Uint32 little_endian_32(const Uint8 *b)
{
    return Uint32{b[0]} | (Uint32{b[1]} << 8) | (Uint32{b[2]} << 16) | (Uint32{b[3]} << 24);
}

Uint16 little_endian_16(const Uint8 *b)
{
    return static_cast<Uint16>(b[0] | (b[1] << 8));
}

// A media file open for reading, closed when it goes out of scope.
using open_file = std::unique_ptr<std::FILE, int (*)(std::FILE *)>;

open_file open_for_reading(const char *path)
{
    return open_file(std::fopen(path, "rb"), &std::fclose);
}

// How a media path stands before anything opens it: opening a FIFO, or a
// device, can wait for ever, so only a regular file is ever opened. A path
// that cannot be looked up (other than a missing one) leaves errno saying why.
enum class file_kind { missing, regular, other, unreachable };

file_kind kind_of(const char *path)
{
    struct stat status = {};
    if (stat(path, &status) != 0) {
        return errno == ENOENT ? file_kind::missing : file_kind::unreachable;
    }
    return S_ISREG(status.st_mode) ? file_kind::regular : file_kind::other;
}

// Sets the library's error text to the system's reason, from errno, why the
// file at `path` cannot be read; false, for returning.
bool refuse_unreadable(const char *path)
{
    SDL_SetError("Couldn't open %s: %s", path, std::strerror(errno));
    return false;
}

bool read_exactly(std::FILE *file, Uint8 *into, std::size_t size)
{
    return size == 0 || std::fread(into, size, 1, file) == 1;
}

bool skip(std::FILE *file, Uint32 size)
{
    return std::fseek(file, static_cast<long>(size), SEEK_CUR) == 0;
}

// The file's length in bytes, with the file left at its start; -1 when unknown.
long file_size(std::FILE *file)
{
    if (std::fseek(file, 0, SEEK_END) != 0) {
        return -1;
    }
    const long size = std::ftell(file);
    if (std::fseek(file, 0, SEEK_SET) != 0) {
        return -1;
    }
    return size;
}

// The bit depths the PNG format allows for each colour type.
bool png_depth_allowed(Uint8 colour_type, Uint8 depth)
{
    switch (colour_type) {
    case 0:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6:
        return depth == 8 || depth == 16;
    default:
        return false;
    }
}

// Sets the library's error text to why a file is refused; false, for returning.
bool refuse(const char *why)
{
    SDL_SetError("%s", why);
    return false;
}

// Whether the image header's fields describe a picture the game may load;
// `pixels` receives its pixel count.
bool png_header_acceptable(const Uint8 *header, Uint32 &pixels)
{
    const Uint32 width = big_endian_32(header);
    const Uint32 height = big_endian_32(header + 4);
    if (width == 0 || height == 0 || !png_depth_allowed(header[9], header[8]) || header[10] != 0 ||
        header[11] != 0 || header[12] > 1) {
        return refuse("Bad picture header");
    }
    if (width > picture_side_limit || height > picture_side_limit) {
        SDL_SetError("Picture too large: %ux%u (at most %u on a side)", static_cast<unsigned>(width),
                     static_cast<unsigned>(height), static_cast<unsigned>(picture_side_limit));
        return false;
    }
    pixels = width * height;
    return true;
}

// Reads one chunk's data and checksum, with its length already checked
// against the file; fills `header` when the chunk is the image header.
bool png_chunk_intact(std::FILE *file, const Uint8 *tag, Uint32 length,
                      std::array<Uint8, png_header_length> &header)
{
    std::array<Uint8, 4096> block{};
    Uint32 crc = crc_update(0xffffffffu, tag, 4);
    for (Uint32 left = length; left > 0;) {
        const std::size_t piece = left < block.size() ? left : block.size();
        if (!read_exactly(file, block.data(), piece)) {
            return false;
        }
        if (left == length && length == png_header_length) {
            std::copy_n(block.begin(), png_header_length, header.begin());
        }
        crc = crc_update(crc, block.data(), piece);
        left -= static_cast<Uint32>(piece);
    }
    std::array<Uint8, 4> stored{};
    return read_exactly(file, stored.data(), stored.size()) && big_endian_32(stored.data()) == ~crc;
}

// Whether a picture file may reach the decoders: a whole PNG (the signature,
// every chunk within the file and intact, the image header first, image data,
// then the end chunk or the end of the file) of a sane size. On a refusal the library's error text says why.
// `pixels` receives the picture's pixel count.
bool png_acceptable(std::FILE *file, Uint32 &pixels)
{
    long left = file_size(file);
    std::array<Uint8, png_signature.size()> signature{};
    if (left < 0 || !read_exactly(file, signature.data(), signature.size()) || signature != png_signature) {
        return refuse("Not a PNG picture");
    }
    left -= static_cast<long>(signature.size());
    std::array<Uint8, png_header_length> header{};
    bool seen_header = false;
    bool seen_data = false;
    while (true) {
        std::array<Uint8, 8> chunk{};
        if (left == 0 && seen_data) {
            return true;   // only the end chunk is missing: the decoder has all it reads
        }
        if (!read_exactly(file, chunk.data(), chunk.size())) {
            return refuse("Picture cut short");
        }
        const Uint32 length = big_endian_32(chunk.data());
        const Uint32 tag = big_endian_32(chunk.data() + 4);
        if (length > png_chunk_length_limit || static_cast<long>(length) + 12 > left) {
            return refuse("Picture cut short");
        }
        left -= static_cast<long>(length) + 12;
        const bool is_header = tag == chunk_tag_value("IHDR");
        if (seen_header == is_header || (is_header && length != png_header_length)) {
            return refuse("Bad picture header");
        }
        if (!png_chunk_intact(file, chunk.data() + 4, length, header)) {
            return refuse("Picture damaged");
        }
        if (is_header && !png_header_acceptable(header.data(), pixels)) {
            return false;
        }
        seen_header = true;
        seen_data = seen_data || tag == chunk_tag_value("IDAT");
        if (tag == chunk_tag_value("IEND")) {
            return seen_data || refuse("Picture damaged");
        }
        const bool critical = (chunk[4] & 0x20) == 0;
        if (critical && !is_header && tag != chunk_tag_value("PLTE") && tag != chunk_tag_value("IDAT")) {
            return refuse("Picture damaged");
        }
    }
}

// What a sound effect may be for both mixers to decode it safely: plain PCM.
// (The classic library's ADPCM decoders have a history of memory faults, and
// the game's effects are all PCM.) The rates cover every common one from
// telephone quality to studio quality; beyond them the classic converter
// runs out of its table of steps on the way to the device's 44100.
constexpr Uint16 wav_format_pcm = 1;
constexpr Uint32 wav_rate_min = 8000;
constexpr Uint32 wav_rate_max = 96000;
// An effect is short; a minute of it is already generous, and bounds what
// the mixer holds after converting it to the device's format (about 10 MB).
constexpr Uint32 wav_seconds_max = 60;
constexpr Uint32 wav_format_length = 16;

// Whether a format chunk describes audio both mixers decode safely, given
// the length of the data chunk that follows it.
bool wav_format_safe(const std::array<Uint8, wav_format_length> &format, Uint32 data_length)
{
    const Uint16 tag = little_endian_16(format.data());
    const Uint16 channels = little_endian_16(format.data() + 2);
    const Uint32 rate = little_endian_32(format.data() + 4);
    const Uint16 block_align = little_endian_16(format.data() + 12);
    const Uint16 bits = little_endian_16(format.data() + 14);
    if (tag != wav_format_pcm || channels < 1 || channels > 2 || rate < wav_rate_min || rate > wav_rate_max) {
        return false;
    }
    if ((bits != 8 && bits != 16) || block_align != channels * bits / 8) {
        return false;
    }
    return data_length / block_align / rate < wav_seconds_max;
}

// Whether an effect's file is a RIFF/WAVE that both mixers decode safely:
// every chunk up to the samples within the file, a format chunk before them
// that wav_format_safe() accepts.
bool wav_safe(std::FILE *file)
{
    long left = file_size(file);
    std::array<Uint8, 12> riff{};
    if (left < 0 || !read_exactly(file, riff.data(), riff.size()) ||
        big_endian_32(riff.data()) != chunk_tag_value("RIFF") ||
        big_endian_32(riff.data() + 8) != chunk_tag_value("WAVE")) {
        return false;
    }
    left -= static_cast<long>(riff.size());
    std::array<Uint8, wav_format_length> format{};
    bool seen_format = false;
    while (true) {
        std::array<Uint8, 8> chunk{};
        if (!read_exactly(file, chunk.data(), chunk.size())) {
            return false;
        }
        const Uint32 tag = big_endian_32(chunk.data());
        const Uint32 length = little_endian_32(chunk.data() + 4);
        const long room = left - static_cast<long>(chunk.size());
        if (tag == chunk_tag_value("data")) {
            return static_cast<long>(length) <= room && seen_format && wav_format_safe(format, length);
        }
        // RIFF keeps chunks at even offsets: an odd-length chunk is followed
        // by a pad byte that its length does not count.
        const long padded = static_cast<long>(length) + static_cast<long>(length & 1u);
        if (padded > room) {
            return false;
        }
        left = room - padded;
        if (tag == chunk_tag_value("fmt ")) {
            if (seen_format || length < wav_format_length ||
                !read_exactly(file, format.data(), format.size())) {
                return false;
            }
            seen_format = true;
            if (!skip(file, static_cast<Uint32>(padded) - wav_format_length)) {
                return false;
            }
        } else if (!skip(file, static_cast<Uint32>(padded))) {
            return false;
        }
    }
}

// A tune must be a ProTracker module of the 31-sample kind that the game's
// own tunes are (tools/sounds writes "M.K." modules of four channels). The
// mixer hands any other file to its module library, which guesses the format
// by content and whose loaders for the many other tracker formats trust
// their files' counts and offsets, as its MOD player trusts the order table:
// a crafted file reads out of bounds there, in the audio thread too. So only
// MOD files go through, and only when every part the loader and the player
// index is within the format's limits and stored in the file. Modules are a
// few hundred kilobytes; the module library holds the whole file in memory,
// so a tune may take at most 32 MB.
constexpr long tune_size_max = 32L * 1024 * 1024;

constexpr std::size_t mod_samples = 31;
constexpr std::size_t mod_sample_header_size = 30;
constexpr std::size_t mod_title_size = 20;
constexpr std::size_t mod_order_count_at = mod_title_size + mod_samples * mod_sample_header_size;   // 950
constexpr std::size_t mod_orders_at = mod_order_count_at + 2;
constexpr std::size_t mod_orders = 128;
constexpr std::size_t mod_signature_at = mod_orders_at + mod_orders;   // 1080
constexpr std::size_t mod_header_size = mod_signature_at + 4;          // 1084
constexpr Uint32 mod_rows = 64;
constexpr Uint32 mod_cell_size = 4;
constexpr Uint32 mod_channels_max = 32;

using mod_header = std::array<Uint8, mod_header_size>;

Uint16 big_endian_16(const Uint8 *b)
{
    return static_cast<Uint16>((b[0] << 8) | b[1]);
}

bool is_digit(Uint8 c)
{
    return c >= '0' && c <= '9';
}

// The channel count a module's signature declares; 0 when it is not one of
// the 31-sample MOD signatures.
Uint32 mod_channels(const mod_header &header)
{
    const Uint8 *tag = header.data() + mod_signature_at;
    const Uint32 value = big_endian_32(tag);
    constexpr std::array<Uint32, 4> four_channel_tags = {chunk_tag_value("M.K."), chunk_tag_value("M!K!"),
                                                         chunk_tag_value("M&K!"), chunk_tag_value("FLT4")};
    if (std::find(four_channel_tags.begin(), four_channel_tags.end(), value) != four_channel_tags.end()) {
        return 4;
    }
    if (value == chunk_tag_value("FLT8")) {
        return 8;
    }
    if (is_digit(tag[0]) && tag[1] == 'C' && tag[2] == 'H' && tag[3] == 'N') {   // "6CHN"
        return Uint32{tag[0]} - '0';
    }
    if (is_digit(tag[0]) && is_digit(tag[1]) && tag[2] == 'C' && tag[3] == 'H') {   // "16CH"
        return (Uint32{tag[0]} - '0') * 10 + (Uint32{tag[1]} - '0');
    }
    return 0;
}

// Whether the module library would take the file for another format before
// it tries the MOD loader: it asks its loaders in turn, and a MOD's title is
// free text.
bool claimed_by_another_loader(const mod_header &header)
{
    constexpr std::array<const char *, 10> other_formats = {"if",  "JN",  "AMF", "ASYLUM", "RIFF",
                                                            "FAR", "GDM", "GT2", "GTK",    "IMPM"};
    for (const char *magic : other_formats) {
        if (std::memcmp(header.data(), magic, std::strlen(magic)) == 0) {
            return true;
        }
    }
    constexpr std::size_t imf_magic_at = 0x3c;
    return std::memcmp(header.data() + imf_magic_at, "IM10", 4) == 0;
}

// The bytes of sample data the headers declare, or -1 when a sample's loop
// reaches past its end (lengths and loops are counted in 16-bit words).
long mod_sample_bytes(const mod_header &header)
{
    long total = 0;
    for (std::size_t i = 0; i < mod_samples; ++i) {
        const Uint8 *sample = header.data() + mod_title_size + i * mod_sample_header_size;
        const Uint32 length = big_endian_16(sample + 22);
        const Uint32 loop_start = big_endian_16(sample + 26);
        const Uint32 loop_length = big_endian_16(sample + 28);
        if (loop_length > 1 && loop_start + loop_length > length) {
            return -1;
        }
        total += 2 * static_cast<long>(length);
    }
    return total;
}

// Whether a module file of `size` bytes with this header is a 31-sample MOD
// whose song, patterns and samples are within its limits and in the file.
bool mod_intact(const mod_header &header, long size)
{
    const Uint32 channels = mod_channels(header);
    const Uint32 song_length = header[mod_order_count_at];
    if (channels == 0 || channels > mod_channels_max || claimed_by_another_loader(header) ||
        song_length == 0 || song_length > mod_orders) {
        return false;
    }
    // The stored patterns are as many as the highest entry of the whole order
    // table asks for, as the loader counts them.
    const auto orders = header.begin() + mod_orders_at;
    const Uint32 highest = *std::max_element(orders, orders + mod_orders);
    if (highest >= mod_orders) {
        return false;
    }
    const long pattern_bytes = static_cast<long>((highest + 1) * mod_rows * channels * mod_cell_size);
    const long sample_bytes = mod_sample_bytes(header);
    return sample_bytes >= 0 && static_cast<long>(mod_header_size) + pattern_bytes + sample_bytes <= size;
}

}   // namespace

bool picture_acceptable(const char *path)
{
    switch (kind_of(path)) {
    case file_kind::missing:
        return true;   // IMG_Load reports it in the library's own words
    case file_kind::unreachable:
        return refuse_unreadable(path);
    case file_kind::other:
        return refuse("not a regular file");
    case file_kind::regular:
        break;
    }
    const open_file file = open_for_reading(path);
    if (file == nullptr) {
        return refuse_unreadable(path);
    }
    Uint32 pixels = 0;
    if (!png_acceptable(file.get(), pixels)) {
        return false;
    }
    if (registry_pixels + pixels > registry_pixel_limit) {
        SDL_SetError("Too many pixels: the pictures together may hold %u",
                     static_cast<unsigned>(registry_pixel_limit));
        return false;
    }
    registry_pixels += pixels;
    return true;
}

bool sound_acceptable(const char *path)
{
    if (kind_of(path) != file_kind::regular) {
        return false;
    }
    const open_file file = open_for_reading(path);
    return file != nullptr && wav_safe(file.get());
}

bool tune_acceptable(const char *path)
{
    if (kind_of(path) != file_kind::regular) {
        return false;
    }
    const open_file file = open_for_reading(path);
    if (file == nullptr) {
        return false;
    }
    const long size = file_size(file.get());
    mod_header header{};
    return size >= 0 && size <= tune_size_max && read_exactly(file.get(), header.data(), header.size()) &&
           mod_intact(header, size);
}
