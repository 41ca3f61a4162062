// Checks the generated sound effects and tunes: the committed files are what
// the generator makes, SDL_mixer loads and plays them, and they behave as
// game audio should (no clicks, sane levels and lengths, tunes that end).
#include "generate.h"
#include "instruments.h"
#include "modfile.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const fs::path source_root = SOUNDS_SOURCE_ROOT;

std::vector<std::uint8_t> read_bytes(const fs::path &p)
{
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

struct temp_dir {
    fs::path path;
    explicit temp_dir(const std::string &tag)
        : path(fs::temp_directory_path() / ("sparkblade-" + tag + "-" + std::to_string(::getpid())))
    {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~temp_dir()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

double to_db(double amplitude)
{
    return 20.0 * std::log10(std::max(amplitude, 1e-9));
}

// Opens SDL audio the way the game does, on a driver that never reaches a speaker.
class mixer_session {
public:
    explicit mixer_session(const char *driver, const std::string &disk_file = "")
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", driver, 1);
        if (!disk_file.empty()) {
            setenv("SDL_DISKAUDIOFILE", disk_file.c_str(), 1);
            setenv("SDL_DISKAUDIODELAY", "0", 1);
        }
        ok_ = SDL_Init(SDL_INIT_AUDIO) == 0 && Mix_OpenAudio(44100, AUDIO_S16LSB, 2, 1024) == 0;
    }
    ~mixer_session()
    {
        Mix_CloseAudio();
        SDL_Quit();
    }
    bool ok() const { return ok_; }

private:
    bool ok_ = false;
};

} // namespace

// ---------------------------------------------------------------------------

TEST(SoundGenerator, CommittedFilesAreExactlyWhatTheGeneratorWrites)
{
    temp_dir tmp("gen");
    const auto written = snd::generate_all(tmp.path, SOUNDS_SONG_DIR, false);
    std::set<std::string> fresh(written.begin(), written.end());
    std::set<std::string> committed;
    for (const char *dir : {"sounds", "music"}) {
        for (const auto &e : fs::directory_iterator(source_root / dir)) {
            committed.insert(fs::relative(e.path(), source_root).string());
        }
    }
    EXPECT_EQ(fresh, committed) << "stale or missing files: run the media target";
    for (const std::string &rel : written) {
        const auto a = read_bytes(tmp.path / rel), b = read_bytes(source_root / rel);
        EXPECT_FALSE(a.empty()) << rel;
        EXPECT_TRUE(a == b) << rel << " differs from a fresh build (" << a.size() << " vs " << b.size() << " bytes)";
    }
}

// ---------------------------------------------------------------------------
// song text reader

namespace {
const char *tiny_song = R"(title tiny
speed 5
tempo 150
sample 01 bell 40   # a comment
sample 02 kick 30
track t
C-2 01 C20
C#1
---
...
# a comment before the end of a block
end
pattern p
1 t*16
2 t+12*16
3 .64
4 .1 t@02*15 .3
end
order p p
)";
} // namespace

TEST(SongReader, BuildsTheModuleLayoutAmigaPlayersExpect)
{
    const snd::tracker_module m = snd::parse_song(tiny_song, snd::sample_library(), "tiny");
    const auto b = snd::mod_bytes(m);
    ASSERT_EQ(m.patterns.size(), 1u);
    const std::size_t sample_bytes = m.samples[0].data.size() + m.samples[1].data.size();
    ASSERT_EQ(b.size(), 1084u + 1024u + sample_bytes);
    EXPECT_EQ(std::string(b.begin() + 1080, b.begin() + 1084), "M.K.");
    EXPECT_EQ(b[950], 2);                                                   // song length
    EXPECT_EQ(b[952], 0);                                                   // both orders play pattern 0
    EXPECT_EQ(b[20 + 22] * 256 + b[20 + 23], m.samples[0].data.size() / 2); // length in words
    EXPECT_EQ(b[20 + 25], 40);                                              // volume
    const auto cell_at = [&](int row, int ch) { return &b[1084 + static_cast<std::size_t>(row * 16 + ch * 4)]; };
    const auto period = [&](int row, int ch) { return (cell_at(row, ch)[0] & 0x0f) * 256 + cell_at(row, ch)[1]; };
    // Row 0: C-2 with sample 1 and C20 in channel 1, an octave up in channel 2.
    EXPECT_EQ(period(0, 0), 428);
    EXPECT_EQ(period(0, 1), 214);
    EXPECT_EQ(cell_at(0, 0)[2], 0x1c);
    EXPECT_EQ(cell_at(0, 0)[3], 0x20);
    EXPECT_EQ(period(1, 0), 808); // C#1, not a comment
    EXPECT_EQ(period(1, 1), 404);
    EXPECT_EQ(period(2, 0), 0);
    // Channel 4 starts a row late and plays the same line on sample 2.
    EXPECT_EQ(period(1, 3), 428);
    EXPECT_EQ(cell_at(1, 3)[2], 0x2c);
    // Speed and tempo land in the free effect columns of the first row.
    EXPECT_EQ(cell_at(0, 2)[2] & 0x0f, 0xf);
    EXPECT_EQ(cell_at(0, 2)[3], 5);
    EXPECT_EQ(cell_at(0, 3)[2] & 0x0f, 0xf);
    EXPECT_EQ(cell_at(0, 3)[3], 150);
    EXPECT_NEAR(snd::play_seconds(m), 2 * 64 * 5 * 2.5 / 150, 1e-9);
}

TEST(SongReader, RejectsMistakesWithTheLineNumber)
{
    struct Case {
        const char *what;
        std::string text;
        const char *message;
    };
    const std::string head = "sample 01 bell 40\ntrack t\nC-3 01\nend\n";
    const Case cases[] = {
        {"short channel", head + "pattern p\n1 t*63\nend\norder p\n", "tiny:6: channel 1 has 63 rows"},
        {"transposed off the table", head + "pattern p\n1 t+13*64\nend\norder p\n",
         "tiny:6: 't+13*64' leaves the note range"},
        {"unknown voice", "sample 01 kazoo 40\n", "tiny:1: unknown sample voice"},
        {"undefined slot", "track t\nC-3 02\nend\n", "tiny:2: sample 02 is not defined"},
        {"bad note", "sample 01 bell 40\ntrack t\nH-3 01\nend\n", "tiny:3: bad note 'H-3'"},
        {"unknown pattern", head + "order nope\n", "unknown pattern 'nope'"},
        {"bad reference", head + "pattern p\n1 t**64\nend\n", "tiny:6: bad track reference 't**64'"},
        {"unterminated", "track t\nC-3\n", "tiny:1: block has no 'end'"},
    };
    for (const Case &c : cases) {
        try {
            snd::parse_song(c.text, snd::sample_library(), "tiny");
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const std::runtime_error &e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
        }
    }
}

// ---------------------------------------------------------------------------
// Effects

namespace {

struct effect_case {
    const char *name;
    double min_seconds, max_seconds;
    double min_peak_db, max_peak_db;
};

// Lengths follow how the game uses each sound; the gong and footstep sit lower.
constexpr effect_case effect_cases[] = {
    {"jump", 0.15, 0.25, -6.5, -3.0},  {"superjump", 0.35, 0.50, -6.5, -3.0}, {"thwack", 0.20, 0.32, -6.5, -3.0},
    {"thud", 0.06, 0.14, -10.0, -6.0}, {"duck", 0.09, 0.15, -6.5, -3.0},      {"charge", 0.08, 0.15, -8.0, -4.0},
    {"gong", 2.0, 3.0, -10.0, -5.0},   {"menuitem", 0.04, 0.09, -8.0, -4.0},
};

struct wav_file {
    int channels = 0, rate = 0, bits = 0;
    std::vector<std::int16_t> samples;
};

wav_file read_wav(const fs::path &p)
{
    const auto b = read_bytes(p);
    const auto u16 = [&](std::size_t at) { return b[at] | (b[at + 1] << 8); };
    const auto u32 = [&](std::size_t at) { return static_cast<std::size_t>(u16(at) | (u16(at + 2) << 16)); };
    wav_file w;
    if (b.size() < 44 || std::string(b.begin(), b.begin() + 4) != "RIFF" ||
        std::string(b.begin() + 8, b.begin() + 12) != "WAVE") {
        return w;
    }
    for (std::size_t at = 12; at + 8 <= b.size();) {
        const std::string id(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at) + 4);
        const std::size_t size = u32(at + 4);
        if (id == "fmt " && u16(at + 8) == 1) {
            w.channels = u16(at + 10);
            w.rate = static_cast<int>(u32(at + 12));
            w.bits = u16(at + 22);
        } else if (id == "data" && at + 8 + size <= b.size()) {
            for (std::size_t i = 0; i + 1 < size; i += 2) {
                w.samples.push_back(static_cast<std::int16_t>(u16(at + 8 + i)));
            }
        }
        at += 8 + size + (size & 1);
    }
    return w;
}

} // namespace

class EffectFile : public testing::TestWithParam<effect_case> {};

TEST_P(EffectFile, IsCleanAndLevelled)
{
    const effect_case &c = GetParam();
    const wav_file w = read_wav(source_root / "sounds" / (std::string(c.name) + ".wav"));
    ASSERT_EQ(w.channels, 1);
    ASSERT_EQ(w.rate, 44100);
    ASSERT_EQ(w.bits, 16);
    ASSERT_FALSE(w.samples.empty());

    const double seconds = static_cast<double>(w.samples.size()) / w.rate;
    EXPECT_GE(seconds, c.min_seconds);
    EXPECT_LE(seconds, c.max_seconds);

    double peak = 0, sum = 0;
    for (std::int16_t s : w.samples) {
        peak = std::max(peak, std::fabs(s / 32768.0));
        sum += s / 32768.0;
    }
    EXPECT_GE(to_db(peak), c.min_peak_db);
    EXPECT_LE(to_db(peak), c.max_peak_db);
    EXPECT_LT(std::fabs(sum / static_cast<double>(w.samples.size())), 0.01) << "DC offset";

    // No click: both ends start and stop at (near) silence.
    const std::size_t edge = 8;
    for (std::size_t i = 0; i < edge; ++i) {
        EXPECT_LT(std::abs(w.samples[i]), 400) << "start, sample " << i;
        EXPECT_LT(std::abs(w.samples[w.samples.size() - 1 - i]), 400) << "end, sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(All, EffectFile, testing::ValuesIn(effect_cases),
                         [](const testing::TestParamInfo<effect_case> &i) { return std::string(i.param.name); });

TEST(Mixer, LoadsEveryEffectAndTune)
{
    mixer_session mixer("dummy");
    ASSERT_TRUE(mixer.ok()) << Mix_GetError();
    for (const effect_case &c : effect_cases) {
        const auto path = source_root / "sounds" / (std::string(c.name) + ".wav");
        Mix_Chunk *chunk = Mix_LoadWAV_RW(SDL_RWFromFile(path.c_str(), "rb"), 1);
        ASSERT_NE(chunk, nullptr) << c.name << ": " << Mix_GetError();
        // Converted to 44.1 kHz stereo 16-bit: four bytes per source sample.
        EXPECT_EQ(chunk->alen, 4 * read_wav(path).samples.size()) << c.name;
        Mix_FreeChunk(chunk);
    }
    for (const snd::song &s : snd::song_list()) {
        Mix_Music *music = Mix_LoadMUS((source_root / "music" / s.output).c_str());
        EXPECT_NE(music, nullptr) << s.output << ": " << Mix_GetError();
        if (music) {
            Mix_FreeMusic(music);
        }
    }
}

// ---------------------------------------------------------------------------
// Tunes, rendered by SDL_mixer itself through the disk audio driver

namespace {
std::atomic<long long> g_bytes_at_finish{-1};
std::string g_disk_file;
void on_music_finished()
{
    std::error_code ec;
    const auto size = fs::file_size(g_disk_file, ec);
    g_bytes_at_finish = ec ? -1 : static_cast<long long>(size);
}
} // namespace

namespace snd {
void PrintTo(const song &s, std::ostream *os)
{
    *os << s.output;
}
} // namespace snd

class Tune : public testing::TestWithParam<snd::song> {};

TEST_P(Tune, PlaysLongEnoughThenEndsAndIsNeverSilent)
{
    temp_dir tmp("render");
    g_disk_file = (tmp.path / "out.raw").string();
    g_bytes_at_finish = -1;
    {
        mixer_session mixer("disk", g_disk_file);
        ASSERT_TRUE(mixer.ok()) << Mix_GetError();
        Mix_Music *music = Mix_LoadMUS((source_root / "music" / GetParam().output).c_str());
        ASSERT_NE(music, nullptr) << Mix_GetError();
        Mix_HookMusicFinished(on_music_finished);
        ASSERT_EQ(Mix_PlayMusic(music, 0), 0) << Mix_GetError();
        const Uint32 start = SDL_GetTicks();
        while (Mix_PlayingMusic() && SDL_GetTicks() - start < 120000) {
            SDL_Delay(5);
        }
        const bool stopped = !Mix_PlayingMusic();
        // The mixer clears its playing flag just before calling the hook, so
        // give the audio thread a moment to get there.
        while (stopped && g_bytes_at_finish < 0 && SDL_GetTicks() - start < 120000) {
            SDL_Delay(1);
        }
        Mix_HaltMusic();
        Mix_FreeMusic(music);
        ASSERT_TRUE(stopped) << "still playing after two minutes of rendering";
    }
    Mix_HookMusicFinished(nullptr);
    const long long bytes = g_bytes_at_finish;
    ASSERT_GT(bytes, 0);
    const auto raw = read_bytes(g_disk_file);
    ASSERT_GE(raw.size(), static_cast<std::size_t>(bytes));
    const auto sample = [&raw](std::size_t i) {
        return static_cast<std::int16_t>(raw[2 * i] | (raw[2 * i + 1] << 8)) / 32768.0;
    };

    // The driver writes silence from the moment the device opens until the
    // tune starts, however long loading took (much longer on a busy machine
    // or under the sanitizers), so the tune is measured from its first sound.
    const std::size_t samples = static_cast<std::size_t>(bytes) / 2;
    std::size_t first = 0;
    while (first < samples && sample(first) == 0.0) {
        ++first;
    }
    ASSERT_LT(first, samples) << "the render is silent";
    const std::size_t start_frame = first / 2;
    const std::size_t frames = samples / 2 - start_frame;
    const double seconds = static_cast<double>(frames) / 44100.0;
    EXPECT_GE(seconds, 30.0);
    EXPECT_LE(seconds, 120.0);

    // Level per 4-second stretch: something is always playing, and the
    // mix stays well below the effects' -3..-6 dBFS peaks on average.
    const std::size_t window = 4 * 44100;
    double loudest = 0;
    for (std::size_t w0 = 0; w0 + window <= frames; w0 += window) {
        double sq = 0;
        for (std::size_t i = (start_frame + w0) * 2; i < (start_frame + w0 + window) * 2; ++i) {
            const double v = sample(i);
            sq += v * v;
            loudest = std::max(loudest, std::fabs(v));
        }
        const double rms_db = to_db(std::sqrt(sq / (2.0 * window)));
        EXPECT_GT(rms_db, -40.0) << "near silence at " << w0 / 44100 << " s";
        EXPECT_LT(rms_db, -12.0) << "too loud under the effects at " << w0 / 44100 << " s";
    }
    EXPECT_LT(to_db(loudest), -1.0) << "clipping";
}

INSTANTIATE_TEST_SUITE_P(All, Tune, testing::ValuesIn(snd::song_list()),
                         [](const testing::TestParamInfo<snd::song> &i) {
                             std::string n = i.param.output.substr(0, i.param.output.find('.'));
                             std::replace(n.begin(), n.end(), '-', '_');
                             return n;
                         });
