// The loaders under seeded mutation: the game's own pictures, effects and
// tunes, damaged at random (bits, bytes, header fields, lengths, cuts,
// repeats; pictures half the time with their chunk checksums made right
// again, so that the damage reaches the decoder), each loaded through the
// game's own path (my_load_img, load_sound, load_tune): a picture in a child
// process (a refusal ends it), an effect or a tune in this one. Each must end
// without a signal or a hang and within a memory bound: a picture loaded or
// refused with the game's one message, an effect or tune loaded or empty.
// A finding keeps its input in this program's build folder.
#include "game.h"
#include "robustness.h"
#include "support/child_process.h"
#include "test_paths.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The tests' process with the media registry is about 60 MB under the
// sanitizers, and a picture's child starts as a copy of it.
constexpr long peak_limit_kb = 512 * 1024;
constexpr unsigned time_limit_s = 20;

#if defined(__SANITIZE_ADDRESS__)
// The pictures' children are forked copies of a process with an audio
// thread, which the leak checker cannot scan; crashes, hangs and memory are
// what this run looks for.
extern "C" const char *__lsan_default_options()
{
    return "detect_leaks=0";
}
#endif

std::string read_file(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void write_file(const fs::path &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// One damage at a time, often aimed at the first `header` bytes, where the
// fields that size and shape the decoding are.
class mutator {
public:
    explicit mutator(std::uint32_t seed) : rng_(seed)
    {
    }

    std::string mutate(std::string bytes, std::size_t header)
    {
        const int rounds = 1 + below(4);
        for (int i = 0; i < rounds && !bytes.empty(); ++i) {
            damage(bytes, header);
        }
        return bytes;
    }

    int below(int n)
    {
        return static_cast<int>(rng_() % static_cast<std::uint32_t>(n));
    }

private:
    std::size_t offset(const std::string &bytes, std::size_t header)
    {
        const std::size_t range = below(2) == 0 ? std::min(header, bytes.size()) : bytes.size();
        return rng_() % range;
    }

    void damage(std::string &bytes, std::size_t header)
    {
        static constexpr std::array<std::uint32_t, 9> interesting = {0,    1,      2,    0x7f,      0x80,
                                                                     0xff, 0xffff, 4096, 0x7fffffff};
        const std::size_t at = offset(bytes, header);
        switch (below(7)) {
        case 0:   // a flipped bit
            bytes[at] = static_cast<char>(bytes[at] ^ (1 << below(8)));
            break;
        case 1:   // a byte set to a value decoders treat specially
            bytes[at] = static_cast<char>(interesting[static_cast<std::size_t>(below(6))]);
            break;
        case 2:   // a 16- or 32-bit field, either byte order, set likewise or at random
        {
            const std::uint32_t value = below(3) == 0
                                            ? static_cast<std::uint32_t>(rng_())
                                            : interesting[static_cast<std::size_t>(below(9))] - below(2);
            const int width = below(2) == 0 ? 2 : 4;
            const bool big = below(2) == 0;
            for (int b = 0; b < width && at + static_cast<std::size_t>(b) < bytes.size(); ++b) {
                const int shift = 8 * (big ? width - 1 - b : b);
                bytes[at + static_cast<std::size_t>(b)] = static_cast<char>(value >> shift);
            }
            break;
        }
        case 3:   // cut short
            bytes.resize(at);
            break;
        case 4:   // a run of bytes repeated
        {
            const std::size_t length = std::min<std::size_t>(bytes.size() - at, 1 + rng_() % 512);
            bytes.insert(at, bytes.substr(at, length));
            break;
        }
        case 5:   // a run of bytes removed
            bytes.erase(at, std::min<std::size_t>(bytes.size() - at, 1 + rng_() % 64));
            break;
        default:   // random bytes over a run
            for (std::size_t i = at; i < std::min(bytes.size(), at + 1 + rng_() % 16); ++i) {
                bytes[i] = static_cast<char>(rng_());
            }
            break;
        }
    }

    std::mt19937 rng_;
};

// Makes every whole chunk's checksum right again, so that damage inside a
// chunk reaches the decoder instead of being refused before it.
void fix_png_checksums(std::string &bytes)
{
    for (std::size_t at = 8; at + 12 <= bytes.size();) {
        const auto *b = reinterpret_cast<const unsigned char *>(bytes.data() + at);
        const std::size_t length =
            (std::size_t{b[0]} << 24) | (std::size_t{b[1]} << 16) | (std::size_t{b[2]} << 8) | b[3];
        if (length > bytes.size() - at - 12) {
            return;
        }
        const auto crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef *>(bytes.data() + at + 4), static_cast<uInt>(length + 4)));
        for (int i = 0; i < 4; ++i) {
            bytes[at + 8 + length + static_cast<std::size_t>(i)] = static_cast<char>(crc >> (24 - 8 * i));
        }
        at += length + 12;
    }
}

enum class media_kind { picture, effect, tune };

struct kind_info {
    media_kind kind;
    const char *name;
    const char *path;                  // where the child loads from
    std::vector<const char *> seeds;   // the game's own files
    std::size_t header;                // bytes that hold the decoding's fields
};

const std::array<kind_info, 3> kinds = {{
    {media_kind::picture,
     "picture",
     "images/fuzzed.png",
     {"images/sparkles.png", "images/font-gold0.png", "images/blocks/box.png",
      "images/right/projectile0.png"},
     64},
    {media_kind::effect, "effect", "sounds/fuzzed.wav", {"sounds/menuitem.wav", "sounds/thud.wav"}, 64},
    {media_kind::tune,
     "tune",
     "music/fuzzed.mod",
     {"music/diplomatic-intro.mod", "music/obsessio.mod"},
     1084},
}};

// In the child: loads one picture the game's way, ending with 0 when it
// loads; when it does not, my_load_img ends the child (message, status 1).
[[noreturn]] void load_picture_in_child()
{
    alarm(time_limit_s);
    my_load_img("fuzzed", -1);
    std::_Exit(0);
}

struct tally {
    long inputs = 0;
    long loaded = 0;
    long refused = 0;
    long with_library_lines = 0;   // stderr had more than the game's message
    long peak_kb = 0;
    std::vector<std::string> findings;
};

// A picture in a child of its own, since a refusal ends the process.
std::string try_picture(const fs::path &folder, tally &t)
{
    child::launch how;
    how.folder = folder;
    child::process loader = child::process::run(how, []() -> int { load_picture_in_child(); });
    const std::optional<child::ending> ending = loader.wait();
    const std::string said = loader.err();
    if (!ending) {
        return "still running after " + std::to_string(child::patience.count()) + " s:\n" + said;
    }
    t.peak_kb = std::max(t.peak_kb, ending->peak_kb);
    if (ending->signal != 0) {
        return ending->describe() + ":\n" + said;
    }
    if (ending->peak_kb >= peak_limit_kb) {
        return "peak " + std::to_string(ending->peak_kb) + " KB";
    }
    const int code = ending->code;
    static const std::regex game_message("(^|\n)Error: Can't load images/fuzzed.png:\n[^\n]+\n$");
    if (code == 1 && std::regex_search(said, game_message)) {
        ++t.refused;
        t.with_library_lines += said.starts_with("Error: ") ? 0 : 1;
        return "";
    }
    if (code == 0) {
        ++t.loaded;
        t.with_library_lines += said.empty() ? 0 : 1;
        return "";
    }
    return "status " + std::to_string(code) + ":\n" + said;
}

// An effect or a tune in this process: loading one never ends it, and a
// crash or a hang (the alarm) ends the whole run with the input kept.
std::string try_sound(media_kind kind, const char *path, tally &t)
{
    alarm(time_limit_s);
    if (kind == media_kind::effect) {
        Mix_Chunk *chunk = load_sound(path);
        ++(chunk != nullptr ? t.loaded : t.refused);
        Mix_FreeChunk(chunk);
    } else {
        Mix_Music *tune = load_tune(path);
        ++(tune != nullptr ? t.loaded : t.refused);
        Mix_FreeMusic(tune);
    }
    alarm(0);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    t.peak_kb = usage.ru_maxrss;
    return usage.ru_maxrss < peak_limit_kb ? "" : "peak " + std::to_string(usage.ru_maxrss) + " KB";
}

void try_input(const kind_info &k, const fs::path &folder, const std::string &bytes, tally &t)
{
    write_file(folder / k.path, bytes);
    const fs::path kept =
        fs::path(test_paths::findings_dir) / ("loader-input-" + fs::path(k.path).filename().string());
    if (k.kind != media_kind::picture) {
        write_file(kept, bytes);   // what a crash leaves behind
    }
    ++t.inputs;
    const std::string finding = k.kind == media_kind::picture
                                    ? try_picture(folder, t)
                                    : try_sound(k.kind, (folder / k.path).c_str(), t);
    if (!finding.empty()) {
        const fs::path found =
            fs::path(test_paths::findings_dir) / ("loader-finding-" + std::to_string(t.findings.size()) +
                                                  "-" + fs::path(k.path).filename().string());
        write_file(found, bytes);
        t.findings.push_back(finding + " (input kept as " + found.string() + ")");
    }
    if (k.kind != media_kind::picture) {
        fs::remove(kept);
    }
}

class LoaderFuzz : public ::testing::TestWithParam<std::size_t> {
protected:
    static void SetUpTestSuite()
    {
        char program[] = "fuzz_loaders";
        char *args[] = {program, nullptr};
        fs::current_path(test_paths::source_dir);
        setup(1, args);   // the window and the audio device the loaders convert for
    }
};

TEST_P(LoaderFuzz, EveryMutatedFileLoadsOrIsRefusedWithoutASignalOrAHang)
{
    const kind_info &k = kinds[GetParam()];
    // Counts per kind: a picture costs a child process, a tune a few milliseconds.
    const std::array<long, 3> short_counts = {50, 1000, 400};
    const std::array<long, 3> long_counts = {30000, 300000, 300000};
    const long count =
        robust::count_from_env("ROBUST_LOADER_INPUTS", short_counts[GetParam()], long_counts[GetParam()]);
    std::string pattern = (fs::temp_directory_path() / "loaders-XXXXXX").string();
    const fs::path folder = mkdtemp(pattern.data());
    fs::create_directories(folder / fs::path(k.path).parent_path());

    std::vector<std::string> seeds;
    for (const char *seed : k.seeds) {
        seeds.push_back(read_file(fs::path(test_paths::source_dir) / seed));
    }
    mutator m(static_cast<std::uint32_t>(1000 + GetParam()));
    tally t;
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < count; ++i) {
        std::string bytes =
            m.mutate(seeds[static_cast<std::size_t>(m.below(static_cast<int>(seeds.size())))], k.header);
        if (k.kind == media_kind::picture && m.below(2) == 0) {
            fix_png_checksums(bytes);
        }
        try_input(k, folder, bytes, t);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    fs::remove_all(folder);

    std::printf("%s: %ld inputs in %.1f s, %ld loaded, %ld refused, %ld with library lines on stderr, "
                "peak %ld KB, %zu findings\n",
                k.name, t.inputs, seconds, t.loaded, t.refused, t.with_library_lines, t.peak_kb,
                t.findings.size());
    EXPECT_GT(t.refused, 0) << "the mutations must reach the refusals";
    for (const std::string &finding : t.findings) {
        ADD_FAILURE() << k.name << ": " << finding;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, LoaderFuzz, ::testing::Range<std::size_t>(0, kinds.size()),
                         [](const auto &info) { return std::string(kinds[info.param].name); });

}   // namespace
