// Damaged tunes through the real mixer: start-up loads the title tune from a
// damaged file, the menu's own call starts it, and the disk audio driver
// records what is heard. A tune that did not load must be silence, one that
// did must be heard; nothing may crash or hang while the mixer plays it.
#include "game.h"
#include "support/media_tree.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

[[noreturn]] void listen_to_title_tune(const media_tree &tree)
{
    alarm(180);   // a hang ends the child: far beyond the wait below, on the busiest machine
    const std::string recording = (tree / "heard.raw").string();
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", recording.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "5", 1);
    std::filesystem::current_path(tree.root());
    setup(0, nullptr);
    // The menu's idle upkeep, on the real clock, until the audio thread has
    // written 16 buffers after the tune's start (before it: the device's
    // silence while the media loaded), or half a minute has passed, however
    // busy the machine. The title tune sounds from its first buffer.
    const auto recorded = [&recording] {
        std::error_code not_yet;
        const std::uintmax_t size = std::filesystem::file_size(recording, not_yet);
        return not_yet ? 0 : size;
    };
    keep_tune_playing(mus_title);                       // the menu's first call starts the tune
    constexpr std::uintmax_t buffer_bytes = 1024 * 4;   // the game's buffer: 1024 stereo 16-bit frames
    const std::uintmax_t enough_bytes = recorded() + 16 * buffer_bytes;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (recorded() < enough_bytes && std::chrono::steady_clock::now() < deadline) {
        keep_tune_playing(mus_title);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Mix_HaltMusic();
    SDL_Delay(50);   // a few more buffers of whatever follows, then read what reached the file
    const std::string heard = tree.bytes("heard.raw");
    const bool sound = heard.find_first_not_of('\0') != std::string::npos;
    std::fprintf(stderr, "title tune %s, %s\n", mus_title != nullptr ? "loaded" : "empty",
                 heard.size() < 4096 ? "nothing recorded"
                 : sound             ? "heard"
                                     : "silence");
    SDL_Quit();   // as the game's exit handler does: no audio thread outlives the library
    std::exit(0);
}

constexpr const char *title_tune_path = "music/diplomatic-intro.mod";

// Start-up in a child with the tree as it stands: the child must end normally
// and say `outcome` of the title tune.
void expect_title_tune(const media_tree &tree, const std::string &outcome)
{
    GTEST_FLAG_SET(death_test_style, "fast");   // a single-threaded parent: fork alone is safe
    EXPECT_EXIT(listen_to_title_tune(tree), ::testing::ExitedWithCode(0),
                "(^|\n)title tune " + outcome + "\n$");   // after the disk driver's own notice
}

// A case's description as its test's name: letters and digits, the rest "_".
template <typename Case>
std::string case_name(const ::testing::TestParamInfo<Case> &info)
{
    std::string name = info.param.what;
    std::replace_if(
        name.begin(), name.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) == 0; },
        '_');
    return name;
}

struct tune_case {
    const char *what;
    void (*damage)(const media_tree &);   // to the title tune, in a fresh tree
    const char *outcome;
};

void PrintTo(const tune_case &c, std::ostream *out)
{
    *out << c.what;
}

const tune_case damaged_tunes[] = {
    {"whole", [](const media_tree &) {}, "loaded, heard"},
    {"empty", [](const media_tree &t) { t.write(title_tune_path, ""); }, "empty, silence"},
    {"garbage", [](const media_tree &t) { t.write(title_tune_path, std::string(70000, '\x5a')); },
     "empty, silence"},
    {"a picture", [](const media_tree &t) { t.write(title_tune_path, t.bytes("images/sparkles.png")); },
     "empty, silence"},
    {"header only",
     [](const media_tree &t) { t.write(title_tune_path, t.bytes(title_tune_path).substr(0, 1084)); },
     "empty, silence"},
    {"half",
     [](const media_tree &t) {
         const auto b = t.bytes(title_tune_path);
         t.write(title_tune_path, b.substr(0, b.size() / 2));
     },
     "empty, silence"},
    {"last sample bytes gone",
     [](const media_tree &t) {
         const auto b = t.bytes(title_tune_path);
         t.write(title_tune_path, b.substr(0, b.size() - 12));
     },
     "empty, silence"},
};

class DamagedTunes : public ::testing::TestWithParam<tune_case> {};

TEST_P(DamagedTunes, ATuneThatDidNotLoadIsSilenceAndOneThatDidIsHeard)
{
    media_tree tree;
    GetParam().damage(tree);
    expect_title_tune(tree, GetParam().outcome);
}

INSTANTIATE_TEST_SUITE_P(TitleTune, DamagedTunes, ::testing::ValuesIn(damaged_tunes), case_name<tune_case>);

// ---------------------------------------------------------------------------
// Crafted modules: each changes the title tune's bytes where a module
// library's loader or player trusts them. Only ProTracker MOD files whose
// every count and offset is within the format and the file reach the mixer;
// every other tracker format is refused, however plausible. Run under
// valgrind too (the library is not instrumented by the sanitizers).

constexpr std::size_t order_count_at = 950;
constexpr std::size_t orders_at = 952;
constexpr std::size_t signature_at = 1080;
constexpr std::size_t first_pattern_at = 1084;
constexpr std::size_t pattern_bytes = 64 * 4 * 4;

std::size_t sample_header_at(std::size_t sample)
{
    return 20 + 30 * sample;
}

void put_be16(std::string &b, std::size_t at, unsigned value)
{
    b[at] = static_cast<char>(value >> 8);
    b[at + 1] = static_cast<char>(value);
}

unsigned be16_at(const std::string &b, std::size_t at)
{
    return static_cast<unsigned>(static_cast<unsigned char>(b[at]) << 8 |
                                 static_cast<unsigned char>(b[at + 1]));
}

// The highest pattern the order table names: the stored patterns are 0 to it.
unsigned highest_pattern(const std::string &b)
{
    unsigned highest = 0;
    for (std::size_t i = 0; i < 128; ++i) {
        highest = std::max(highest, static_cast<unsigned>(static_cast<unsigned char>(b[orders_at + i])));
    }
    return highest;
}

// The first sample with data.
std::size_t first_sample(const std::string &b)
{
    std::size_t i = 0;
    while (be16_at(b, sample_header_at(i) + 22) == 0) {
        ++i;
    }
    return i;
}

using edit = std::function<void(std::string &)>;

struct crafted_tune {
    const char *what;
    edit change;
    const char *outcome;
};

// A tracker file of another format: its magic at `at`, then zeros with the
// few fields its loader trusts set as given.
std::string other_format(std::size_t at, const std::string &magic, std::size_t size,
                         const std::vector<std::pair<std::size_t, std::string>> &fields)
{
    std::string b(size, '\0');
    b.replace(at, magic.size(), magic);
    for (const auto &[offset, bytes] : fields) {
        b.replace(offset, bytes.size(), bytes);
    }
    return b;
}

// An MTM that claims 40 channels, more than its loader's 32.
void mtm_of_40_channels(std::string &b)
{
    b = other_format(0, "MTM\x10", 4000, {{33, "\x28"}, {27, "\x01"}});
}

// A Scream Tracker 3 module's header.
void an_s3m(std::string &b)
{
    b = other_format(44, "SCRM", 4000, {{0x20, "\x01"}});
}

// A FastTracker 2 module's header.
void an_xm(std::string &b)
{
    b = other_format(0, "Extended Module: ", 4000, {{0x3a, "\x04\x01"}});
}

void PrintTo(const crafted_tune &c, std::ostream *out)
{
    *out << c.what;
}

const crafted_tune crafted_tunes[] = {
    // The game's own kind, and legal variants of it, play.
    {"the 4-channel M!K! signature", [](std::string &b) { b.replace(signature_at, 4, "M!K!"); },
     "loaded, heard"},
    {"bytes after the last sample", [](std::string &b) { b += std::string(100, '\x33'); }, "loaded, heard"},
    {"an order past the song's length naming a stored pattern",
     [](std::string &b) { b[orders_at + 127] = static_cast<char>(highest_pattern(b)); }, "loaded, heard"},
    // Orders and patterns.
    {"an order past the last stored pattern",
     [](std::string &b) { b[orders_at + 1] = static_cast<char>(highest_pattern(b) + 1); }, "empty, silence"},
    {"an order of 200, past the format's patterns",
     [](std::string &b) {
         b[orders_at + 127] = static_cast<char>(200);
         b += std::string(200 * pattern_bytes, '\0');   // even with every pattern stored
     },
     "empty, silence"},
    {"song length 0", [](std::string &b) { b[order_count_at] = 0; }, "empty, silence"},
    {"song length 129", [](std::string &b) { b[order_count_at] = static_cast<char>(129); }, "empty, silence"},
    {"the last pattern cut short",
     [](std::string &b) { b.resize(first_pattern_at + highest_pattern(b) * pattern_bytes + 100); },
     "empty, silence"},
    // Channels.
    {"33 channels", [](std::string &b) { b.replace(signature_at, 4, "33CH"); }, "empty, silence"},
    {"8 channels declared, 4 stored", [](std::string &b) { b.replace(signature_at, 4, "8CHN"); },
     "empty, silence"},
    {"no known signature", [](std::string &b) { b.replace(signature_at, 4, "ZZZZ"); }, "empty, silence"},
    // Samples.
    {"a sample longer than the file",
     [](std::string &b) { put_be16(b, sample_header_at(first_sample(b)) + 22, 0xffff); }, "empty, silence"},
    {"a loop past its sample's end",
     [](std::string &b) {
         const std::size_t at = sample_header_at(first_sample(b));
         put_be16(b, at + 26, be16_at(b, at + 22) - 1);
         put_be16(b, at + 28, 2);
     },
     "empty, silence"},
    {"the last sample byte gone", [](std::string &b) { b.pop_back(); }, "empty, silence"},
    // A MOD whose title another loader would claim first.
    {"a title that reads as an IT header", [](std::string &b) { b.replace(0, 4, "IMPM"); }, "empty, silence"},
    // Other tracker formats, each with the field its loader trusts.
    {"an MTM of 40 channels", mtm_of_40_channels, "empty, silence"},
    {"an STX without patterns",
     [](std::string &b) {
         b = other_format(60, "SCRM", 4000, {{20, "!Scream!"}, {0x30, std::string(2, '\0')}});
     },
     "empty, silence"},
    {"an IT with an over-long MIDI string",
     [](std::string &b) {
         b = other_format(0, "IMPM", 8000, {{0x2e, "\x08\x00"}});
         b.replace(0xc0, 4000, std::string(4000, 'A'));
     },
     "empty, silence"},
    {"an S3M", an_s3m, "empty, silence"},
    {"an XM", an_xm, "empty, silence"},
    {"a 15-sample Soundtracker module",
     [](std::string &b) { b = b.substr(0, 20 + 15 * 30) + b.substr(950, 130) + b.substr(1084); },
     "empty, silence"},
};

class CraftedTunes : public ::testing::TestWithParam<crafted_tune> {};

TEST_P(CraftedTunes, OnlyModulesWithinTheirFormatAndTheirFileReachTheMixer)
{
    media_tree tree;
    std::string bytes = tree.bytes(title_tune_path);
    GetParam().change(bytes);
    tree.write(title_tune_path, bytes);
    expect_title_tune(tree, GetParam().outcome);
}

INSTANTIATE_TEST_SUITE_P(TitleTune, CraftedTunes, ::testing::ValuesIn(crafted_tunes),
                         case_name<crafted_tune>);

}   // namespace
