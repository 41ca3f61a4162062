// Checks the generated sound effects and tunes: the committed files are what
// the generator makes, SDL_mixer loads and plays them, and they behave as game
// audio should: no clicks, sane levels and lengths, effects that start on time
// and carry over the music without clipping it, tunes that fade out by their end.
#include "dsp.h"
#include "generate.h"
#include "instruments.h"
#include "modfile.h"

#include "game.h"
#include "test_paths.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const fs::path source_root = test_paths::source_dir;
const fs::path song_dir = source_root / "tools" / "sounds" / "songs";   // the tunes' text sources

std::vector<std::uint8_t> read_bytes(const fs::path &p)
{
    std::ifstream f(p, std::ios::binary);
    std::error_code ec;
    std::vector<std::uint8_t> bytes(f ? static_cast<std::size_t>(fs::file_size(p, ec)) : 0);
    f.read(reinterpret_cast<char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(f.gcount()));
    return bytes;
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
        ok_ = SDL_Init(SDL_INIT_AUDIO) == 0 &&
              Mix_OpenAudio(audio_rate, audio_format, audio_channels, audio_buffer_samples) == 0;
    }
    ~mixer_session()
    {
        Mix_CloseAudio();
        SDL_Quit();
    }
    bool ok() const
    {
        return ok_;
    }

private:
    bool ok_ = false;
};

}   // namespace

// ---------------------------------------------------------------------------

TEST(SoundGenerator, CommittedFilesAreExactlyWhatTheGeneratorWrites)
{
    temp_dir tmp("gen");
    const auto written = snd::generate_all(tmp.path, song_dir.string(), false);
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
        EXPECT_TRUE(a == b) << rel << " differs from a fresh build (" << a.size() << " vs " << b.size()
                            << " bytes)";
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
}   // namespace

TEST(SongReader, BuildsTheModuleLayoutAmigaPlayersExpect)
{
    const snd::tracker_module m = snd::parse_song(tiny_song, snd::sample_library(), "tiny");
    const auto b = snd::mod_bytes(m);
    ASSERT_EQ(m.patterns.size(), 1u);
    const std::size_t sample_bytes = m.samples[0].data.size() + m.samples[1].data.size();
    ASSERT_EQ(b.size(), 1084u + 1024u + sample_bytes);
    EXPECT_EQ(std::string(b.begin() + 1080, b.begin() + 1084), "M.K.");
    EXPECT_EQ(b[950], 2);                                                     // song length
    EXPECT_EQ(b[952], 0);                                                     // both orders play pattern 0
    EXPECT_EQ(b[20 + 22] * 256 + b[20 + 23], m.samples[0].data.size() / 2);   // length in words
    EXPECT_EQ(b[20 + 25], 40);                                                // volume
    const auto cell_at = [&](int row, int ch) {
        return &b[1084 + static_cast<std::size_t>(row * 16 + ch * 4)];
    };
    const auto period = [&](int row, int ch) {
        return (cell_at(row, ch)[0] & 0x0f) * 256 + cell_at(row, ch)[1];
    };
    // Row 0: C-2 with sample 1 and C20 in channel 1, an octave up in channel 2.
    EXPECT_EQ(period(0, 0), 428);
    EXPECT_EQ(period(0, 1), 214);
    EXPECT_EQ(cell_at(0, 0)[2], 0x1c);
    EXPECT_EQ(cell_at(0, 0)[3], 0x20);
    EXPECT_EQ(period(1, 0), 808);   // C#1, not a comment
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
    double max_onset_ms;   // first reaching 20 dB under its peak
    double max_peak_ms;    // where its accent falls
};

// Lengths follow how the game uses each sound. The loudest effects peak near
// -7 dBFS so that an effect over the loudest moment of a tune never clips; the
// strike and the footstep are dense rather than peaky, so they peak lower and
// still stand out, and the crouch blip sits under the action sounds, as does
// the gong. The strike sound starts with its follow-through (about 200 ms), so
// its ring must be there at once and its accent early; the charge and the
// superjump swell on purpose.
constexpr effect_case effect_cases[] = {
    {"jump", 0.15, 0.25, -9.0, -6.0, 5, 20},    {"superjump", 0.35, 0.50, -9.0, -6.0, 8, 300},
    {"thwack", 0.18, 0.30, -11.0, -8.0, 3, 80}, {"thud", 0.06, 0.14, -11.0, -8.0, 3, 20},
    {"duck", 0.09, 0.15, -13.0, -11.0, 5, 20},  {"charge", 0.15, 0.22, -13.0, -11.0, 25, 120},
    {"gong", 2.0, 3.0, -10.0, -6.0, 5, 100},    {"menuitem", 0.04, 0.09, -9.0, -6.0, 3, 10},
};

void PrintTo(const effect_case &c, std::ostream *os)
{
    *os << c.name;
}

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

}   // namespace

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
    std::size_t peak_at = 0;
    for (std::size_t i = 0; i < w.samples.size(); ++i) {
        const double v = w.samples[i] / 32768.0;
        if (std::fabs(v) > peak) {
            peak = std::fabs(v);
            peak_at = i;
        }
        sum += v;
    }
    EXPECT_GE(to_db(peak), c.min_peak_db);
    EXPECT_LE(to_db(peak), c.max_peak_db);
    EXPECT_LT(std::fabs(sum / static_cast<double>(w.samples.size())), 0.01) << "DC offset";

    const auto onset = std::find_if(w.samples.begin(), w.samples.end(),
                                    [&](std::int16_t v) { return std::fabs(v / 32768.0) >= peak / 10.0; });
    EXPECT_LE(static_cast<double>(onset - w.samples.begin()) / 44.1, c.max_onset_ms) << "slow to start";
    EXPECT_LE(static_cast<double>(peak_at) / 44.1, c.max_peak_ms) << "late accent";

    // No click: both ends start and stop at (near) silence.
    const std::size_t edge = 8;
    for (std::size_t i = 0; i < edge; ++i) {
        EXPECT_LT(std::abs(w.samples[i]), 400) << "start, sample " << i;
        EXPECT_LT(std::abs(w.samples[w.samples.size() - 1 - i]), 400) << "end, sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(All, EffectFile, testing::ValuesIn(effect_cases),
                         [](const testing::TestParamInfo<effect_case> &i) {
                             return std::string(i.param.name);
                         });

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

// One tune as SDL_mixer plays it at the game's settings, from its first sound
// to the moment the mixer stopped it: interleaved left and right, -1..1.
struct rendered_tune {
    std::vector<double> samples;
    std::string error;   // why there is nothing to measure
    std::size_t frames() const
    {
        return samples.size() / 2;
    }
    double mono(std::size_t frame) const
    {
        return 0.5 * (samples[2 * frame] + samples[2 * frame + 1]);
    }
};

rendered_tune render(const snd::song &song)
{
    rendered_tune out;
    temp_dir tmp("render");
    g_disk_file = (tmp.path / "out.raw").string();
    g_bytes_at_finish = -1;
    bool stopped = false;
    {
        mixer_session mixer("disk", g_disk_file);
        Mix_Music *music = mixer.ok() ? Mix_LoadMUS((source_root / "music" / song.output).c_str()) : nullptr;
        if (music == nullptr || Mix_PlayMusic(music, 0) != 0) {
            out.error = std::string("cannot play: ") + Mix_GetError();
            Mix_FreeMusic(music);
            return out;
        }
        Mix_HookMusicFinished(on_music_finished);
        const Uint32 start = SDL_GetTicks();
        while (Mix_PlayingMusic() && SDL_GetTicks() - start < 120000) {
            SDL_Delay(5);
        }
        stopped = !Mix_PlayingMusic();
        // The mixer clears its playing flag just before calling the hook, so
        // give the audio thread a moment to get there.
        while (stopped && g_bytes_at_finish < 0 && SDL_GetTicks() - start < 120000) {
            SDL_Delay(1);
        }
        Mix_HaltMusic();
        Mix_FreeMusic(music);
    }
    Mix_HookMusicFinished(nullptr);
    const auto raw = read_bytes(g_disk_file);
    const long long bytes = g_bytes_at_finish;
    if (!stopped || bytes <= 0 || raw.size() < static_cast<std::size_t>(bytes)) {
        out.error = "no end recorded within two minutes of rendering";
        return out;
    }
    // The driver writes silence from the moment the device opens until the
    // tune starts, however long loading took (much longer on a busy machine
    // or under the sanitizers), so the tune is measured from its first sound.
    // The hook runs before the driver writes the buffer in which the mixer
    // found the tune over, so the file up to there is all of the tune.
    const std::size_t frames = static_cast<std::size_t>(bytes) / 4;
    std::size_t first = 0;
    const auto value = [&raw](std::size_t i) {
        return static_cast<std::int16_t>(raw[2 * i] | (raw[2 * i + 1] << 8)) / 32768.0;
    };
    while (first < frames && value(2 * first) == 0.0 && value(2 * first + 1) == 0.0) {
        ++first;
    }
    out.samples.resize(2 * (frames - first));
    for (std::size_t i = 0; i < out.samples.size(); ++i) {
        out.samples[i] = value(2 * first + i);
    }
    if (out.samples.empty()) {
        out.error = "the render is silent";
    }
    return out;
}

// Each tune is rendered once and measured by every test below.
const rendered_tune &rendered(const snd::song &song)
{
    static std::map<std::string, rendered_tune> cache;
    auto it = cache.find(song.output);
    if (it == cache.end()) {
        it = cache.emplace(song.output, render(song)).first;
    }
    return it->second;
}

// Frames (samples per channel) in a stretch of the game's 44.1 kHz output.
std::size_t frames_in(double ms)
{
    return static_cast<std::size_t>(std::lround(ms * 44.1));
}

double rms(const std::vector<double> &x, std::size_t from, std::size_t to)
{
    double sq = 0;
    for (std::size_t i = from; i < to; ++i) {
        sq += x[i] * x[i];
    }
    return std::sqrt(sq / static_cast<double>(to - from));
}

// What a small speaker leaves of a sound: everything under 200 Hz removed
// (fourth-order high-pass).
std::vector<double> above_200_hz(const std::vector<double> &x)
{
    snd::biquad first, second;
    first.highpass(44100.0, 200.0, 0.7071);
    second.highpass(44100.0, 200.0, 0.7071);
    std::vector<double> y(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        y[i] = second.run(first.run(x[i]));
    }
    return y;
}

std::vector<double> effect_samples(const std::string &name)
{
    const wav_file w = read_wav(source_root / "sounds" / (name + ".wav"));
    std::vector<double> x;
    for (std::int16_t v : w.samples) {
        x.push_back(v / 32768.0);
    }
    return x;
}

double peak_of(const std::vector<double> &x)
{
    double peak = 0;
    for (double v : x) {
        peak = std::max(peak, std::fabs(v));
    }
    return peak;
}

}   // namespace

namespace snd {
void PrintTo(const song &s, std::ostream *os)
{
    *os << s.output;
}
}   // namespace snd

class Tune : public testing::TestWithParam<snd::song> {};

namespace {

// The median level of 400 ms stretches: what the tune typically sounds like.
double median_400ms_db(const std::vector<double> &mono)
{
    std::vector<double> levels;
    for (std::size_t w0 = 0; w0 + frames_in(400) <= mono.size(); w0 += frames_in(400)) {
        levels.push_back(to_db(rms(mono, w0, w0 + frames_in(400))));
    }
    if (levels.empty()) {
        return -200.0;
    }
    std::nth_element(levels.begin(), levels.begin() + static_cast<long>(levels.size() / 2), levels.end());
    return levels[levels.size() / 2];
}

std::vector<double> mono_of(const rendered_tune &tune)
{
    std::vector<double> mono(tune.frames());
    for (std::size_t i = 0; i < mono.size(); ++i) {
        mono[i] = tune.mono(i);
    }
    return mono;
}

// The longest run of 10 ms stretches under -60 dBFS, in ms.
double longest_silence_ms(const std::vector<double> &mono)
{
    const std::size_t step = frames_in(10);
    double longest = 0, run = 0;
    for (std::size_t f = 0; f + step <= mono.size(); f += step) {
        run = to_db(rms(mono, f, f + step)) < -60.0 ? run + 10.0 : 0.0;
        longest = std::max(longest, run);
    }
    return longest;
}

}   // namespace

TEST_P(Tune, PlaysAtASteadyLevelWithoutClipping)
{
    const rendered_tune &tune = rendered(GetParam());
    ASSERT_TRUE(tune.error.empty()) << tune.error;
    const double seconds = static_cast<double>(tune.frames()) / 44100.0;
    EXPECT_GE(seconds, 30.0);
    EXPECT_LE(seconds, 180.0);

    // Level per 4-second stretch: something is always playing, and the
    // mix stays well below the effects' peaks on average.
    const std::size_t window = 4 * 44100;
    for (std::size_t w0 = 0; w0 + window <= tune.frames(); w0 += window) {
        const double rms_db = to_db(rms(tune.samples, 2 * w0, 2 * (w0 + window)));
        EXPECT_GT(rms_db, -40.0) << "near silence at " << w0 / 44100 << " s";
        EXPECT_LT(rms_db, -12.0) << "too loud under the effects at " << w0 / 44100 << " s";
    }
    EXPECT_LT(to_db(peak_of(tune.samples)), -1.0) << "clipping";
}

// How a tune meets its own start when the game starts it again. The scene
// finds its tune over within a frame, so the join is seamless: the last bar
// leads into the first at full level, with no 30 ms of silence across it. The
// menu looks only ten times a second, so 0 to 100 ms of silence fall between
// its tune's end and its start again: that tune breathes out and in instead.
enum class join_kind { seamless, breath };

join_kind join_of(const snd::song &song)
{
    return song.output == "diplomatic-intro.mod" ? join_kind::breath : join_kind::seamless;
}

// Every tune is a loop: nowhere inside it (but its final row, where a tune
// that breathes dies away) is there 30 ms of silence, its last half second
// (again but the final row) is not a fade, and the first row of the
// first pattern sounds (the render starts at the first sound, so a silent
// first row would hide). A seamless join also has no silence across it, and
// both sides of it at full level.
TEST_P(Tune, LoopsWithoutASeam)
{
    const rendered_tune &tune = rendered(GetParam());
    ASSERT_TRUE(tune.error.empty()) << tune.error;
    const std::vector<double> mono = mono_of(tune);
    ASSERT_GT(mono.size(), frames_in(2000));

    const std::vector<double> but_final_row(mono.begin(), mono.end() - static_cast<long>(frames_in(150)));
    EXPECT_LT(longest_silence_ms(but_final_row), 30.0) << "inside the tune";
    const double typical = median_400ms_db(mono);
    const double last_half_second =
        to_db(rms(mono, mono.size() - frames_in(500), mono.size() - frames_in(150)));
    EXPECT_GT(last_half_second, typical - 6.0)
        << "the last half second fades (typical " << typical << " dBFS)";

    if (join_of(GetParam()) == join_kind::seamless) {
        std::vector<double> join(mono.end() - static_cast<long>(frames_in(1000)), mono.end());
        join.insert(join.end(), mono.begin(), mono.begin() + static_cast<long>(frames_in(1000)));
        EXPECT_LT(longest_silence_ms(join), 30.0) << "at the join";
        EXPECT_GT(to_db(rms(mono, mono.size() - frames_in(30), mono.size())), typical - 20.0)
            << "the tune dies away before its end";
        EXPECT_GT(to_db(rms(mono, 0, frames_in(30))), typical - 20.0) << "the first 30 ms fade in";
    }

    std::ifstream in(song_dir / GetParam().source);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const snd::tracker_module m = snd::parse_song(text, snd::sample_library(), GetParam().source);
    const auto &first_row = m.patterns.at(static_cast<std::size_t>(m.order.front())).front();
    EXPECT_TRUE(std::any_of(first_row.begin(), first_row.end(), [](const snd::cell &c) {
        return c.note >= 0;
    })) << "the first row is silent";
}

// An effect adds straight onto the tune in the mixer, which clamps the sum.
// Each mix of effects is placed at every frame of the tune's loudest second:
// the loudest effect alone, and a strike released as the hero lands, the thud
// starting anywhere in the strike's sound, a game frame (22 ms) at a time.
TEST_P(Tune, EffectsOverItsLoudestSecondDoNotClip)
{
    const rendered_tune &tune = rendered(GetParam());
    ASSERT_TRUE(tune.error.empty()) << tune.error;

    std::vector<std::vector<double>> mixes;
    for (const effect_case &c : effect_cases) {
        std::vector<double> x = effect_samples(c.name);
        if (mixes.empty() || peak_of(x) > peak_of(mixes.front())) {
            mixes.assign(1, x);
        }
    }
    const std::vector<double> thwack = effect_samples("thwack"), thud = effect_samples("thud");
    ASSERT_FALSE(thwack.empty() || thud.empty());
    for (std::size_t lag = 0; lag < thwack.size(); lag += frames_in(22)) {
        std::vector<double> both(std::max(thwack.size(), lag + thud.size()), 0.0);
        for (std::size_t i = 0; i < thwack.size(); ++i) {
            both[i] += thwack[i];
        }
        for (std::size_t i = 0; i < thud.size(); ++i) {
            both[lag + i] += thud[i];
        }
        mixes.push_back(both);
    }

    std::size_t loudest = 0;
    for (std::size_t i = 0; i < tune.samples.size(); ++i) {
        if (std::fabs(tune.samples[i]) > std::fabs(tune.samples[loudest])) {
            loudest = i;
        }
    }
    const double music_peak = std::fabs(tune.samples[loudest]);
    const std::size_t centre = loudest / 2, half_second = 22050;
    const std::size_t from = centre > half_second ? centre - half_second : 0;
    const std::size_t to = std::min(tune.frames(), centre + half_second);
    for (std::size_t m = 0; m < mixes.size(); ++m) {
        // Only effect samples louder than the headroom the tune leaves can clip.
        std::vector<std::size_t> risky;
        for (std::size_t i = 0; i < mixes[m].size(); ++i) {
            if (std::fabs(mixes[m][i]) + music_peak >= 1.0) {
                risky.push_back(i);
            }
        }
        double worst = 0;
        for (std::size_t start = from; start < to; ++start) {
            for (std::size_t i : risky) {
                if (start + i < tune.frames()) {
                    worst = std::max({worst, std::fabs(tune.samples[2 * (start + i)] + mixes[m][i]),
                                      std::fabs(tune.samples[2 * (start + i) + 1] + mixes[m][i])});
                }
            }
        }
        EXPECT_LT(worst, 32767.0 / 32768.0) << "mix " << m << " reaches " << to_db(worst) << " dBFS";
    }
}

INSTANTIATE_TEST_SUITE_P(All, Tune, testing::ValuesIn(snd::song_list()),
                         [](const testing::TestParamInfo<snd::song> &i) {
                             std::string n = i.param.output.substr(0, i.param.output.find('.'));
                             std::replace(n.begin(), n.end(), '-', '_');
                             return n;
                         });

namespace {

// Everything above `hz` (fourth-order high-pass).
std::vector<double> above(double hz, const std::vector<double> &x)
{
    snd::biquad first, second;
    first.highpass(44100.0, hz, 0.7071);
    second.highpass(44100.0, hz, 0.7071);
    std::vector<double> y(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        y[i] = second.run(first.run(x[i]));
    }
    return y;
}

// An effect's loudest 50 ms, in dBFS, of what is left above 200 Hz.
double loudest_50ms_above_200_hz_db(const std::string &name)
{
    const std::vector<double> x = above_200_hz(effect_samples(name));
    double loudest = 0;
    for (std::size_t w0 = 0; w0 + frames_in(50) <= x.size(); w0 += frames_in(1)) {
        loudest = std::max(loudest, rms(x, w0, w0 + frames_in(50)));
    }
    return to_db(loudest);
}

const snd::song &song_named(const std::string &output)
{
    const auto &songs = snd::song_list();
    return *std::find_if(songs.begin(), songs.end(), [&](const snd::song &s) { return s.output == output; });
}

// The high shelf of the K-weighting (ITU-R BS.1770) at 44.1 kHz; its other
// stage is a 38 Hz high-pass.
class k_shelf {
public:
    k_shelf()
    {
        const double gain = std::pow(10.0, 3.999843853973347 / 40.0),
                     w = 2 * snd::pi * 1681.974450955533 / 44100;
        const double alpha = std::sin(w) / (2 * 0.7071752369554196), c = std::cos(w),
                     sa = 2 * std::sqrt(gain) * alpha;
        const double a0 = (gain + 1) - (gain - 1) * c + sa;
        b0_ = gain * ((gain + 1) + (gain - 1) * c + sa) / a0;
        b1_ = -2 * gain * ((gain - 1) + (gain + 1) * c) / a0;
        b2_ = gain * ((gain + 1) + (gain - 1) * c - sa) / a0;
        a1_ = 2 * ((gain - 1) - (gain + 1) * c) / a0;
        a2_ = ((gain + 1) - (gain - 1) * c - sa) / a0;
    }
    double run(double x)
    {
        const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
        x2_ = x1_;
        x1_ = x;
        y2_ = y1_;
        y1_ = y;
        return y;
    }

private:
    double b0_, b1_, b2_, a1_, a2_, x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// Loudness range (EBU Tech 3342): the spread between the 10th and the 95th
// percentile of the 3-second K-weighted loudness, taken every 100 ms, after
// gating at -70 LUFS and at 20 LU under the gated mean.
double loudness_range_lu(const rendered_tune &tune)
{
    std::vector<double> power(tune.frames() + 1, 0.0);   // running sum of both channels' weighted squares
    std::array<k_shelf, 2> shelf;
    std::array<snd::biquad, 2> low_cut;
    for (auto &f : low_cut) {
        f.highpass(44100.0, 38.13547087602444, 0.5003270373238773);
    }
    for (std::size_t i = 0; i < tune.frames(); ++i) {
        double sq = 0;
        for (std::size_t ch = 0; ch < 2; ++ch) {
            const double y = shelf[ch].run(low_cut[ch].run(tune.samples[2 * i + ch]));
            sq += y * y;
        }
        power[i + 1] = power[i] + sq;
    }
    std::vector<double> levels;
    double gated_sum = 0;
    for (std::size_t w0 = 0; w0 + frames_in(3000) <= tune.frames(); w0 += frames_in(100)) {
        const double mean = (power[w0 + frames_in(3000)] - power[w0]) / static_cast<double>(frames_in(3000));
        const double lufs = -0.691 + 10 * std::log10(std::max(mean, 1e-12));
        if (lufs > -70) {
            levels.push_back(lufs);
            gated_sum += mean;
        }
    }
    if (levels.empty()) {
        return 0;
    }
    const double relative_gate =
        -0.691 + 10 * std::log10(gated_sum / static_cast<double>(levels.size())) - 20;
    std::erase_if(levels, [&](double l) { return l < relative_gate; });
    std::sort(levels.begin(), levels.end());
    const auto at = [&](double q) {
        return levels[static_cast<std::size_t>(q * static_cast<double>(levels.size() - 1))];
    };
    return at(0.95) - at(0.10);
}

}   // namespace

// Small speakers (a laptop's, a phone's) play nothing under 200 Hz, so each
// action's sound is measured there against each tune's typical (median)
// 400 ms: its loudest 50 ms must stand out by the margin of its row. The
// landing and footstep thud and the sword's thwack carry the action and
// must stand well clear; the others must at least read over the tunes.
TEST(ActionEffects, ReadOverBothTunesOnSmallSpeakers)
{
    struct Case {
        const char *effect;
        double min_margin_db;
    };
    constexpr Case cases[] = {{"thud", 6.0},      {"thwack", 6.0}, {"jump", 0.0},
                              {"superjump", 0.0}, {"duck", 0.0},   {"charge", 0.0}};
    for (const snd::song &song : snd::song_list()) {
        const rendered_tune &tune = rendered(song);
        ASSERT_TRUE(tune.error.empty()) << song.output << ": " << tune.error;
        const double median = median_400ms_db(above_200_hz(mono_of(tune)));
        for (const Case &c : cases) {
            const double level = loudest_50ms_above_200_hz_db(c.effect);
            EXPECT_GE(level - median, c.min_margin_db) << c.effect << " over " << song.output << ": " << level
                                                       << " dBFS against the median " << median;
        }
    }
}

// The strike sound starts as the blade whips through: a bright, ringing edge
// within its first 15 ms, as loud above 2 kHz as its later swish is above
// 200 Hz (within 6 dB), so the hit reads at once, also on small speakers.
TEST(ActionEffects, TheStrikeOpensWithABrightEdge)
{
    const std::vector<double> x = effect_samples("thwack");
    ASSERT_GT(x.size(), frames_in(15));
    const std::vector<double> bright = above(2000.0, x);
    const double attack = to_db(rms(bright, 0, frames_in(15)));
    EXPECT_GT(attack, loudest_50ms_above_200_hz_db("thwack") - 6.0) << attack << " dBFS above 2 kHz";
}

namespace {

// Level in dB (of full scale 1) of x[from, to).
double level_db(const std::vector<double> &x, std::size_t from, std::size_t to)
{
    return to_db(rms(x, from, to));
}

// A sound played again at each of `starts` (frames), the mixer adding each
// copy to those still sounding (each on its own free channel) and clamping the sum.
std::vector<double> repeated(const std::vector<double> &sound, const std::vector<std::size_t> &starts,
                             std::size_t frames)
{
    std::vector<double> mix(frames, 0.0);
    for (const std::size_t start : starts) {
        for (std::size_t i = 0; i < sound.size() && start + i < frames; ++i) {
            mix[start + i] += sound[i];
        }
    }
    for (double &v : mix) {
        v = std::clamp(v, -1.0, 32767.0 / 32768.0);
    }
    return mix;
}

// The level of each third-octave band from 100 Hz to 12.8 kHz, in dB.
std::vector<std::pair<double, double>> third_octave_levels(const std::vector<double> &x)
{
    std::vector<std::pair<double, double>> bands;
    for (int k = 0; k < 22; ++k) {
        const double centre = 100.0 * std::pow(2.0, k / 3.0);
        snd::biquad band;
        band.bandpass(44100.0, centre, 4.32);
        std::vector<double> y(x.size());
        for (std::size_t i = 0; i < x.size(); ++i) {
            y[i] = band.run(x[i]);
        }
        bands.emplace_back(centre, level_db(y, 0, y.size()));
    }
    return bands;
}

}   // namespace

// The charge sound is played again every fourth frame (88 ms) for as long as
// a charged strike is held, each time on the first free channel. Repeated so
// for two seconds, at exactly 88 ms and as the game's mixer starts them (at
// the start of its next 1024-sample buffer), the copies must join into one
// steady hum: after the first cadence, the level (10 ms windows) varies by
// 6 dB at most within each cadence, and no third-octave band above 2 kHz
// stands 10 dB over the median band. Each copy starts and ends at silence,
// fading in and out over 5 ms at least.
TEST(ChargeEffect, RepeatedAtItsCadenceJoinsIntoOneSteadyHum)
{
    const std::vector<double> charge = effect_samples("charge");
    ASSERT_GT(charge.size(), frames_in(10));
    const double peak = peak_of(charge);
    for (const bool at_end : {false, true}) {
        for (std::size_t i = 0; i < frames_in(2.5); ++i) {
            EXPECT_LT(std::fabs(charge[at_end ? charge.size() - 1 - i : i]), peak / 4)
                << (at_end ? "no fade out" : "no fade in") << " at sample " << i;
        }
    }

    constexpr double cadence_ms = 88, capture_ms = 2000;
    constexpr std::size_t mixer_buffer = 1024;
    struct timing {
        const char *what;
        bool on_buffers;
    };
    for (const timing t : {timing{"every 88 ms", false}, timing{"on the mixer's buffers", true}}) {
        std::vector<std::size_t> starts;
        for (double ms = 0; ms < capture_ms; ms += cadence_ms) {
            const std::size_t at = frames_in(ms);
            starts.push_back(t.on_buffers ? (at + mixer_buffer - 1) / mixer_buffer * mixer_buffer : at);
        }
        const std::vector<double> mix = repeated(charge, starts, frames_in(capture_ms));
        for (double from = cadence_ms; from + cadence_ms <= capture_ms; from += cadence_ms) {
            double lo = 0, hi = -200;
            for (std::size_t w0 = frames_in(from); w0 + frames_in(10) <= frames_in(from + cadence_ms); ++w0) {
                const double l = level_db(mix, w0, w0 + frames_in(10));
                lo = std::min(lo, l);
                hi = std::max(hi, l);
            }
            EXPECT_LE(hi - lo, 6.0) << t.what << ": the level swings in the cadence from " << from << " ms";
        }
        const std::vector<double> held(mix.begin() + static_cast<long>(frames_in(cadence_ms)), mix.end());
        const auto bands = third_octave_levels(held);
        std::vector<double> levels;
        for (const auto &b : bands) {
            levels.push_back(b.second);
        }
        std::nth_element(levels.begin(), levels.begin() + static_cast<long>(levels.size() / 2), levels.end());
        const double median = levels[levels.size() / 2];
        for (const auto &[centre, level] : bands) {
            if (centre >= 2000) {
                EXPECT_LE(level, median + 10.0) << t.what << ": the band at " << centre << " Hz stands out";
            }
        }
    }
}

namespace {

// The largest difference between neighbouring samples of either channel of
// interleaved stereo x, over frames [from, to).
double largest_step(const std::vector<double> &x, std::size_t from, std::size_t to)
{
    double step = 0;
    for (std::size_t f = from; f + 1 < to; ++f) {
        for (std::size_t ch = 0; ch < 2; ++ch) {
            step = std::max(step, std::fabs(x[2 * (f + 1) + ch] - x[2 * f + ch]));
        }
    }
    return step;
}

// The median level of 5 ms stretches of x, in dBFS.
double median_5ms_db(const std::vector<double> &x)
{
    std::vector<double> levels;
    for (std::size_t w0 = 0; w0 + frames_in(5) <= x.size(); w0 += frames_in(5)) {
        levels.push_back(to_db(rms(x, w0, w0 + frames_in(5))));
    }
    std::nth_element(levels.begin(), levels.begin() + static_cast<long>(levels.size() / 2), levels.end());
    return levels[levels.size() / 2];
}

}   // namespace

// The title tune breathes at its join: its last notes die away to under
// -50 dBFS by its last sound, and its first row comes in from silence, so that with
// any silence the menu leaves between them (0 to 100 ms, in whole mixer
// buffers) the join clicks nowhere: no step between neighbouring samples over
// 200 (in 16-bit values) around the join, and nothing above 5 kHz there
// louder than the tune's median 5 ms above 5 kHz.
TEST(TitleTune, BreathesAtItsJoinWithoutAClick)
{
    const std::string title_tune = "diplomatic-intro.mod";
    const rendered_tune &tune = rendered(song_named(title_tune));
    ASSERT_TRUE(tune.error.empty()) << tune.error;
    const std::vector<double> mono = mono_of(tune);
    ASSERT_GT(mono.size(), frames_in(2000));
    // The game hears the tune up to its last sound: a silent end of its last
    // row only adds to the menu's silence.
    std::size_t heard = mono.size();
    while (heard > 0 && tune.samples[2 * heard - 1] == 0.0 && tune.samples[2 * heard - 2] == 0.0) {
        --heard;
    }
    ASSERT_GT(heard, frames_in(2000));
    EXPECT_LT(to_db(rms(mono, heard - frames_in(10), heard)), -50.0)
        << "the tune stops rather than dies away";

    constexpr double one_step = 200.0 / 32768.0;
    const std::vector<double> high = above(5000.0, mono);
    const double high_median = median_5ms_db(high);
    for (const double gap_ms : {0.0, 23.2, 46.4, 69.7, 92.9}) {
        const std::size_t side = frames_in(200), gap = frames_in(gap_ms);
        std::vector<double> join(tune.samples.begin() + static_cast<long>(2 * (heard - side)),
                                 tune.samples.begin() + static_cast<long>(2 * heard));
        join.resize(join.size() + 2 * gap, 0.0);
        join.insert(join.end(), tune.samples.begin(), tune.samples.begin() + static_cast<long>(2 * side));
        const std::vector<std::size_t> edges =
            gap == 0 ? std::vector<std::size_t>{side} : std::vector<std::size_t>{side, side + gap};
        for (const std::size_t edge : edges) {
            EXPECT_LE(largest_step(join, edge - frames_in(5), edge + frames_in(5)), one_step)
                << "a click where the tune " << (edge == side ? "stops" : "starts") << ", " << gap_ms
                << " ms of silence";
        }
        std::vector<double> join_mono(join.size() / 2);
        for (std::size_t f = 0; f < join_mono.size(); ++f) {
            join_mono[f] = 0.5 * (join[2 * f] + join[2 * f + 1]);
        }
        const std::vector<double> join_high = above(5000.0, join_mono);
        double loudest = -200;
        for (std::size_t w0 = side - frames_in(25); w0 < side + gap + frames_in(25); w0 += frames_in(1)) {
            loudest = std::max(loudest, to_db(rms(join_high, w0, w0 + frames_in(5))));
        }
        EXPECT_LE(loudest, high_median) << "a burst above 5 kHz at the join, " << gap_ms << " ms of silence";
    }
}

// The scene tune plays all through the level: two minutes at least before it
// comes round, with quieter and louder passages (a loudness range of 4 LU or
// more) so that it does not tire.
TEST(SceneTune, PlaysTwoMinutesWithQuietAndLoudPassages)
{
    const std::string scene_tune = "obsessio.mod";
    const rendered_tune &tune = rendered(song_named(scene_tune));
    ASSERT_TRUE(tune.error.empty()) << tune.error;
    EXPECT_GE(static_cast<double>(tune.frames()) / 44100.0, 120.0);
    EXPECT_GE(loudness_range_lu(tune), 4.0);
}

// The scene restarts its tune from the first order every minute or so: the
// lead (channel 1) must come in within the first bar, and no stretch of three
// orders may come round again within one loop.
TEST(SceneTune, OpensWithItsLeadAndNeverRepeatsAStretch)
{
    std::ifstream in(song_dir / "obsessio.song");
    ASSERT_TRUE(in) << "no scene tune source";
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const snd::tracker_module m = snd::parse_song(text, snd::sample_library(), "obsessio.song");

    const snd::pattern &opening = m.patterns.at(static_cast<std::size_t>(m.order.front()));
    const auto lead_in =
        std::find_if(opening.begin(), opening.end(), [](const auto &row) { return row[0].note >= 0; });
    EXPECT_LT(lead_in - opening.begin(), 16) << "the lead first plays in row " << lead_in - opening.begin();

    std::set<std::vector<int>> stretches;
    for (std::size_t i = 0; i + 3 <= m.order.size(); ++i) {
        const std::vector<int> stretch(m.order.begin() + static_cast<long>(i),
                                       m.order.begin() + static_cast<long>(i + 3));
        EXPECT_TRUE(stretches.insert(stretch).second)
            << "orders " << i << " to " << i + 2 << " repeat earlier ones";
    }
}

// ---------------------------------------------------------------------------
// The game's media catalogue against the checks above

// Every effect the game loads has its level and click checks (a row of
// effect_cases, named by its file), and every checked effect is one it loads.
TEST(EffectChecks, CoverEveryEffectTheGameLoads)
{
    std::set<std::string> loaded;
    for (const media_entry &row : media_catalogue) {
        if (row.kind == media_kind::effect) {
            loaded.insert(row.paths[0]);
        }
    }
    std::set<std::string> checked;
    for (const effect_case &c : effect_cases) {
        checked.insert("sounds/" + std::string(c.name) + ".wav");
    }
    EXPECT_EQ(loaded, checked);
}
