// Hostile media: crafted files that once crashed start-up inside the image
// and sound libraries, ran it into gigabytes, or reached a decoder the game
// never meant to use. Each case puts one file into a copy of the media tree
// and runs the real start-up in a process of its own (this program again):
// start-up must end with exactly the game's one message and status 1, or go
// on with only that sound or tune silent; never by a signal, never with
// anything from the libraries on stderr, and within a bound on peak memory.
#include "game.h"
#include "support/child_process.h"
#include "support/headless.h"
#include "support/media_tree.h"
#include "support/silent_handles.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Peak resident size allowed for one start-up under the sanitizers. A whole
// tree peaks near 50 MB here, two pictures at the size limit near 180 MB; the
// bombs this guards against reach 1 to 4 GB.
constexpr long peak_limit_kb = 256 * 1024;

// ---------------------------------------------------------------------------
// Crafted files

std::string be32(Uint32 v)
{
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

std::string le16(Uint32 v)
{
    return {static_cast<char>(v), static_cast<char>(v >> 8)};
}

std::string le32(Uint32 v)
{
    return le16(v & 0xffff) + le16(v >> 16);
}

std::string png_chunk(const std::string &tag, const std::string &data)
{
    const std::string body = tag + data;
    const auto crc = static_cast<Uint32>(
        crc32(0, reinterpret_cast<const Bytef *>(body.data()), static_cast<uInt>(body.size())));
    return be32(static_cast<Uint32>(data.size())) + body + be32(crc);
}

// A zlib stream of `size` zero bytes, made fast: one flushed block of zeros,
// repeated (its back references only ever see zeros), then the rest.
std::string zeros_deflated(Uint64 size)
{
    const auto deflate_raw = [](std::size_t n, int flush) {
        z_stream z{};
        deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
        std::vector<Bytef> in(n, 0);
        std::vector<Bytef> out(deflateBound(&z, static_cast<uLong>(n)) + 64);
        z.next_in = in.data();
        z.avail_in = static_cast<uInt>(n);
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        deflate(&z, flush);
        const std::string bytes(reinterpret_cast<const char *>(out.data()), out.size() - z.avail_out);
        deflateEnd(&z);
        return bytes;
    };
    constexpr std::size_t block = std::size_t{1} << 22;
    const std::string repeated = deflate_raw(block, Z_SYNC_FLUSH);
    std::string stream = "\x78\x01";
    for (Uint64 i = 0; i < size / block; ++i) {
        stream += repeated;
    }
    stream += deflate_raw(static_cast<std::size_t>(size % block), Z_FINISH);
    // Adler-32 of zeros: the first sum stays 1, the second adds 1 per byte.
    return stream + be32(static_cast<Uint32>(size % 65521) << 16 | 1);
}

// A PNG of w x h fully transparent RGBA pixels, or with only its header (and
// a token of data) when `whole` is false.
std::string png(Uint32 w, Uint32 h, bool whole = true, char depth = 8)
{
    const std::string header = be32(w) + be32(h) + depth + std::string("\x06\x00\x00\x00", 4);
    const std::string data =
        whole ? zeros_deflated(Uint64{h} * (1 + Uint64{w} * 4)) : std::string("\x78\x01", 2);
    return "\x89PNG\r\n\x1a\n" + png_chunk("IHDR", header) + png_chunk("IDAT", data) + png_chunk("IEND", "");
}

// A 2 x 2 picture in the Windows bitmap format.
std::string bmp()
{
    const std::string pixels(16, '\x7f');   // two rows of two 24-bit pixels, padded to 8
    return "BM" + le32(54 + 16) + le32(0) + le32(54) + le32(40) + le32(2) + le32(2) + le16(1) + le16(24) +
           le32(0) + le32(16) + le32(2835) + le32(2835) + le32(0) + le32(0) + pixels;
}

struct wav_format {
    Uint16 tag;
    Uint16 channels;
    Uint32 rate;
    Uint16 block_align;
    Uint16 bits;
    std::string extra;   // what follows the basic 16 bytes of the format chunk
};

std::string wav(const wav_format &f, std::size_t data_bytes, const std::string &chunks_before_data = "")
{
    const std::string fmt = le16(f.tag) + le16(f.channels) + le32(f.rate) +
                            le32(f.rate * (f.block_align != 0 ? f.block_align : 1)) + le16(f.block_align) +
                            le16(f.bits) + f.extra;
    std::string data(data_bytes, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<char>((i * 37) & 0x3f);   // something audible, and not silence
    }
    const std::string body = "WAVE" + std::string("fmt ") + le32(static_cast<Uint32>(fmt.size())) + fmt +
                             chunks_before_data + "data" + le32(static_cast<Uint32>(data.size())) + data;
    return "RIFF" + le32(static_cast<Uint32>(body.size())) + body;
}

// The format chunk's tail for Microsoft's ADPCM: the standard seven coefficient pairs.
std::string ms_adpcm_extra()
{
    std::string extra = le16(32) + le16(244) + le16(7);
    const int coefficients[7][2] = {{256, 0}, {512, -256}, {0, 0},     {192, 64},
                                    {240, 0}, {460, -208}, {392, -232}};
    for (const auto &pair : coefficients) {
        extra += le16(static_cast<Uint16>(pair[0])) + le16(static_cast<Uint16>(pair[1]));
    }
    return extra;
}

// ---------------------------------------------------------------------------
// The child: the program's own start-up, as main() and SDL_main() run it

constexpr const char *start_up_flag = "--start-up-in";
constexpr const char *measure_flag = "--measure-start-up-in";

[[noreturn]] void start_up_in(const char *folder)
{
    alarm(120);   // a hang ends the child by a signal, and the case fails
    if (chdir(folder) != 0 || SDL_Init(SDL_INIT_NOPARACHUTE) < 0) {
        std::_Exit(3);
    }
    std::atexit(SDL_Quit);
    setup(0, nullptr);
    const std::string silent = silent_handles();
    std::fprintf(stderr, "started, silent [%s]\n", silent.c_str());
    std::exit(0);
}

// This program again, with the given flag and folder.
child::launch this_program(const char *flag, const std::string &folder)
{
    child::launch how;
    how.argv = {"/proc/self/exe", flag, folder};
    return how;
}

// Runs the start-up in `folder` as this process's only child, passes its
// stderr on as this process's own and prints how it ended and its peak (the
// child's output folder goes with it, before the process ends).
void report_start_up_in(const char *folder)
{
    child::launch how = this_program(start_up_flag, folder);
    // A fault the sanitizers catch must end the child by a signal, as it would without them.
    const char *asan = std::getenv("ASAN_OPTIONS");
    how.set["ASAN_OPTIONS"] = std::string(asan != nullptr ? asan : "") + ":abort_on_error=1";
    child::process start_up = child::process::start(how);
    const std::optional<child::ending> ending = start_up.wait();
    start_up.kill_all();
    std::fputs(start_up.err().c_str(), stderr);
    if (ending) {
        std::printf("%d %d %ld\n", ending->signal != 0 ? 1 : 0, ending->exited ? ending->code : -1,
                    ending->peak_kb);
    }
    std::fflush(nullptr);
}

// A fresh, small process between the tests and the start-up: a child's peak
// resident size counts the pages it had before its exec, and the tests' own
// process is large.
[[noreturn]] void measure_start_up_in(const char *folder)
{
    report_start_up_in(folder);
    std::_Exit(0);
}

struct outcome {
    bool signalled = true;
    int status = -1;
    std::string errors;
    long peak_kb = -1;
};

// Runs the start-up in every tree at once and collects how each ended.
std::vector<outcome> start_up_in_each(const std::vector<std::unique_ptr<media_tree>> &trees)
{
    std::vector<child::process> measures;
    for (const auto &tree : trees) {
        measures.push_back(child::process::start(this_program(measure_flag, tree->root().string())));
    }
    std::vector<outcome> outcomes;
    for (child::process &measure : measures) {
        const std::optional<child::ending> ending = measure.wait();
        outcome o;
        int signalled = 1;
        std::sscanf(measure.out().c_str(), "%d %d %ld", &signalled, &o.status, &o.peak_kb);
        o.signalled = signalled != 0;
        o.errors = measure.err();
        if (!ending) {
            o.errors += "(still running after " + std::to_string(child::patience.count()) + " s)\n";
        }
        outcomes.push_back(o);
    }
    return outcomes;
}

// ---------------------------------------------------------------------------
// The table

struct hostile_file {
    const char *what;
    const char *path;
    std::function<std::string(const media_tree &)> bytes;
    int status;
    std::string errors;   // the child's whole stderr
    // Puts something other than a file's bytes at the path, instead of `bytes`.
    std::function<void(const media_tree &, const std::string &path)> place = nullptr;
};

std::string refused(const std::string &path, const std::string &why)
{
    return "Error: Can't load " + path + ":\n" + why + "\n";
}

std::string started_without(const std::string &silent)
{
    return "started, silent [" + silent + "]\n";
}

auto fixed(std::string bytes)
{
    return [bytes](const media_tree &) { return bytes; };
}

// Plain PCM samples.
auto pcm(Uint16 channels, Uint32 rate, Uint16 bits, std::size_t data_bytes = 4000)
{
    const wav_format f{1, channels, rate, static_cast<Uint16>(channels * bits / 8), bits, ""};
    return [f, data_bytes](const media_tree &) { return wav(f, data_bytes); };
}

// 16-bit mono PCM at 22050 Hz with one more chunk before the samples.
auto pcm_after(const std::string &chunk)
{
    const wav_format f{1, 1, 22050, 2, 16, ""};
    return [f, chunk](const media_tree &) { return wav(f, 4000, chunk); };
}

// A LIST chunk of odd length, without the pad byte that follows it in a file.
const std::string odd_list_chunk = "LIST" + le32(5) + "INFOa";

// What a path may be other than a file.
void fifo(const media_tree &tree, const std::string &path)
{
    tree.remove(path);
    mkfifo((tree / path).c_str(), 0644);
}
void folder(const media_tree &tree, const std::string &path)
{
    tree.remove(path);
    std::filesystem::create_directory(tree / path);
}
void link_to_itself(const media_tree &tree, const std::string &path)
{
    tree.remove(path);
    std::filesystem::create_symlink(std::filesystem::path(path).filename(), tree / path);
}
void link_to_zeros(const media_tree &tree, const std::string &path)
{
    tree.remove(path);
    std::filesystem::create_symlink("/dev/zero", tree / path);
}
// A file where the folder holding `path` should be.
void file_for_folder(const media_tree &tree, const std::string &path)
{
    const std::string parent = std::filesystem::path(path).parent_path().string();
    tree.remove(parent);
    tree.write(parent, "not a folder");
}

// ADPCM of the given kind with no block alignment.
auto adpcm_unaligned(Uint16 tag, const std::string &extra)
{
    const wav_format f{tag, 1, 22050, 0, 4, extra};
    return [f](const media_tree &) { return wav(f, 4000); };
}

TEST(HostileMedia, EachCraftedFileIsRefusedOrSilencedWithoutASignalAndWithinBoundedMemory)
{
    // An XPM picture whose pixel rows are missing: the XPM reader follows a null pointer.
    const std::string xpm = "/* XPM */\nstatic char *x[] = {\n\"1 1 1 1\",\n\"a c #000000\"\n};\n";
    const std::string not_png = "Not a PNG picture";
    const hostile_file cases[] = {
        // Pictures: no decoder but the PNG one sees them, and never a huge one.
        {"XPM text without pixel rows", "images/title-bkgd.png", fixed(xpm), 1,
         refused("images/title-bkgd.png", not_png)},
        {"a good bitmap under a PNG name", "images/right/idle0.png", fixed(bmp()), 1,
         refused("images/right/idle0.png", not_png)},
        {"PNM header declaring 16000x32000", "images/sparkles.png",
         fixed("P6\n16000 32000\n255\n" + std::string(1000, '\0')), 1,
         refused("images/sparkles.png", not_png)},
        {"PNG bomb: 8192x65535 transparent pixels in 2 MB", "images/title-bkgd.png",
         [](const media_tree &) { return png(8192, 65535); }, 1,
         refused("images/title-bkgd.png", "Picture too large: 8192x65535 (at most 4096 on a side)")},
        {"a side one past the limit", "images/blocks/box.png", fixed(png(4097, 1)), 1,
         refused("images/blocks/box.png", "Picture too large: 4097x1 (at most 4096 on a side)")},
        {"bit depth 3, which libpng reports itself", "images/font-gold0.png", fixed(png(16, 16, false, 3)), 1,
         refused("images/font-gold0.png", "Bad picture header")},
        // Effects: silent, and start-up goes on.
        {"sample rate 0", "sounds/jump.wav", pcm(1, 0, 16), 0, started_without("jump")},
        {"sample rate 1", "sounds/thud.wav", pcm(1, 1, 16), 0, started_without("thud")},
        {"no channels", "sounds/gong.wav", pcm(0, 22050, 16), 0, started_without("gong")},
        {"MS ADPCM, block alignment 0", "sounds/duck.wav", adpcm_unaligned(2, ms_adpcm_extra()), 0,
         started_without("duck")},
        {"IMA ADPCM, block alignment 0", "sounds/charge.wav", adpcm_unaligned(0x11, le16(2) + le16(505)), 0,
         started_without("charge")},
        {"an hour at 8000 Hz, 8-bit", "sounds/menuitem.wav", pcm(1, 8000, 8, 3600 * 8000), 0,
         started_without("menuitem")},
        {"8000 Hz 8-bit stereo: the slowest rate plays", "sounds/superjump.wav", pcm(2, 8000, 8), 0,
         started_without("")},
        {"96000 Hz 16-bit stereo: the fastest rate plays", "sounds/thwack.wav", pcm(2, 96000, 16, 96000), 0,
         started_without("")},
        // Tunes: a file the mixer would hand to another decoder is silent.
        {"a wave of rate 0 as the title tune", "music/diplomatic-intro.mod", pcm(1, 0, 16), 0,
         started_without("title")},
        // Effects: RIFF pads a chunk of odd length to an even one (the padded
        // case is in RiffPadding below).
        {"an odd-length LIST chunk without its pad byte", "sounds/duck.wav", pcm_after(odd_list_chunk), 0,
         started_without("duck")},
        // Not files: nothing that could wait for ever is opened.
        {"a FIFO as a picture", "images/title-bkgd.png", nullptr, 1,
         refused("images/title-bkgd.png", "not a regular file"), fifo},
        {"a folder as a picture", "images/sparkles.png", nullptr, 1,
         refused("images/sparkles.png", "not a regular file"), folder},
        {"a FIFO as an effect", "sounds/jump.wav", nullptr, 0, started_without("jump"), fifo},
        {"a FIFO as the title tune", "music/diplomatic-intro.mod", nullptr, 0, started_without("title"),
         fifo},
        {"endless zeros as an effect", "sounds/thud.wav", nullptr, 0, started_without("thud"), link_to_zeros},
        {"endless zeros as the scene's tune", "music/obsessio.mod", nullptr, 0, started_without("game"),
         link_to_zeros},
        // A picture that cannot be read says why, in the system's words.
        {"a picture linked to itself", "images/menu-bkgd.png", nullptr, 1,
         refused("images/menu-bkgd.png",
                 "Couldn't open images/menu-bkgd.png: Too many levels of symbolic links"),
         link_to_itself},
        {"a file where a picture's folder should be", "images/right/crouch0.png", nullptr, 1,
         refused("images/right/crouch0.png", "Couldn't open images/right/crouch0.png: Not a directory"),
         file_for_folder},
    };
    std::vector<std::unique_ptr<media_tree>> trees;
    for (const hostile_file &c : cases) {
        trees.push_back(std::make_unique<media_tree>());
        if (c.place) {
            c.place(*trees.back(), c.path);
        } else {
            trees.back()->write(c.path, c.bytes(*trees.back()));
        }
    }
    const std::vector<outcome> outcomes = start_up_in_each(trees);
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        const hostile_file &c = cases[i];
        const outcome &o = outcomes[i];
        EXPECT_FALSE(o.signalled) << c.what << ":\n" << o.errors;
        EXPECT_EQ(o.status, c.status) << c.what << ":\n" << o.errors;
        EXPECT_EQ(o.errors, c.errors) << c.what;
        EXPECT_LT(o.peak_kb, peak_limit_kb) << c.what;
        std::printf("%-50s peak %6ld KB\n", c.what, o.peak_kb);
    }
}

// A legal wave file with an odd-length chunk before its samples reaches the
// mixer. (Whether it then plays is the library's: SDL 1.2 on SDL2 decodes it,
// classic SDL 1.2's reader ignores the padding and gives up.)
TEST(HostileMedia, RiffPaddingOfAnOddChunkIsHonouredByTheEffectCheck)
{
    const media_tree tree;
    tree.write("sounds/padded.wav", pcm_after(odd_list_chunk + std::string(1, '\0'))(tree));
    tree.write("sounds/unpadded.wav", pcm_after(odd_list_chunk)(tree));
    EXPECT_TRUE(sound_acceptable((tree / "sounds/padded.wav").c_str()));
    EXPECT_FALSE(sound_acceptable((tree / "sounds/unpadded.wav").c_str()));
}

// Pictures at the side limit load, but all of them together are bounded:
// two backgrounds of 4096 x 4096, on top of the game's other pictures, are
// one too many.
TEST(HostileMedia, PicturesAtTheSideLimitLoadUntilTheirPixelsTogetherAreTooMany)
{
    std::vector<std::unique_ptr<media_tree>> trees;
    trees.push_back(std::make_unique<media_tree>());
    const std::string largest = png(4096, 4096);
    trees[0]->write("images/title-bkgd.png", largest);
    trees[0]->write("images/menu-bkgd.png", largest);
    const outcome o = start_up_in_each(trees)[0];
    EXPECT_FALSE(o.signalled) << o.errors;
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.errors,
              refused("images/menu-bkgd.png", "Too many pixels: the pictures together may hold 33554432"));
    EXPECT_LT(o.peak_kb, peak_limit_kb);
    std::printf("%-50s peak %6ld KB\n", "two backgrounds of 4096x4096", o.peak_kb);
}

}   // namespace

int main(int argc, char **argv)
{
    use_headless_drivers();
    if (argc == 3 && std::strcmp(argv[1], start_up_flag) == 0) {
        start_up_in(argv[2]);
    }
    if (argc == 3 && std::strcmp(argv[1], measure_flag) == 0) {
        measure_start_up_in(argv[2]);
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
