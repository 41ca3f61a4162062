// Prints, as JSON, how loud the desktop mixer plays the game's sounds: each
// tune's level over its first seconds and an effect's energy, rendered by
// SDL_mixer set up as the game sets it up, through the disk audio driver.
// The browser test holds the page's sound to these figures.
// Usage: desktop_levels MEDIA_DIR SECONDS TUNE... -- EFFECT...
#include <SDL.h>
#include <SDL_mixer.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr int rate = 44100;
constexpr int channels = 2;
constexpr Uint32 render_limit_ms = 20000;
constexpr long render_limit_bytes = 512L * 1024 * 1024;   // a render never grows past this

struct render {
    std::vector<double> samples;   // interleaved stereo, -1..1
};

long file_size(const std::string &path)
{
    FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return 0;
    }
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    std::fclose(file);
    return size;
}

render read_render(const std::string &path)
{
    render out;
    FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return out;
    }
    short sample = 0;
    while (std::fread(&sample, sizeof sample, 1, file) == 1) {
        out.samples.push_back(sample / 32768.0);
    }
    std::fclose(file);
    return out;
}

bool open_mixer(const std::string &disk_file)
{
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", disk_file.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    return SDL_Init(SDL_INIT_AUDIO) == 0 && Mix_OpenAudio(rate, AUDIO_S16LSB, channels, 1024) == 0;
}

void close_mixer()
{
    Mix_CloseAudio();
    SDL_Quit();
}

// The byte offset of the first stereo frame that is not silent in the
// render, scanning on from byte `from` (which advances past the silence
// scanned); -1 while none has been written yet.
long find_first_sound(const std::string &path, long &from)
{
    FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return -1;
    }
    std::fseek(file, from, SEEK_SET);
    constexpr std::size_t frames = 4096;
    std::vector<short> block(frames * channels);
    long found = -1;
    std::size_t got = 0;
    while (found < 0 && (got = std::fread(block.data(), sizeof(short) * channels, frames, file)) > 0) {
        for (std::size_t i = 0; i < got * channels; ++i) {
            if (block[i] != 0) {
                found = from + static_cast<long>((i - i % channels) * sizeof(short));
                break;
            }
        }
        if (found < 0) {
            from += static_cast<long>(got * channels * sizeof(short));
        }
    }
    std::fclose(file);
    return found;
}

// Level in dB of full scale over `seconds` from the tune's first sound. The
// disk driver writes silence from the moment the device opens, faster than
// real time, so on a busy machine seconds of it may come before the tune
// starts: the render goes on until it holds `seconds` after the first sound.
double tune_level(const std::string &path, double seconds, const std::string &disk_file)
{
    if (!open_mixer(disk_file)) {
        return NAN;
    }
    Mix_Music *tune = Mix_LoadMUS(path.c_str());
    if (tune == nullptr || Mix_PlayMusic(tune, 0) < 0) {
        close_mixer();
        return NAN;
    }
    const std::size_t count = static_cast<std::size_t>(seconds * rate) * channels;
    const long opening_bytes = static_cast<long>(count * sizeof(short));
    long scanned = 0;
    long first = -1;
    const Uint32 start = SDL_GetTicks();
    while (SDL_GetTicks() - start < render_limit_ms && file_size(disk_file) < render_limit_bytes) {
        if (first < 0) {
            first = find_first_sound(disk_file, scanned);
        } else if (file_size(disk_file) >= first + opening_bytes) {
            break;
        }
        SDL_Delay(5);
    }
    Mix_HaltMusic();
    Mix_FreeMusic(tune);
    close_mixer();
    if (first < 0 || file_size(disk_file) < first + opening_bytes) {
        return NAN;
    }

    FILE *file = std::fopen(disk_file.c_str(), "rb");
    if (file == nullptr) {
        return NAN;
    }
    std::vector<short> opening(count);
    std::fseek(file, first, SEEK_SET);
    const std::size_t got = std::fread(opening.data(), sizeof(short), count, file);
    std::fclose(file);
    if (got != count) {
        return NAN;
    }
    double sum = 0;
    for (const short sample : opening) {
        const double value = sample / 32768.0;
        sum += value * value;
    }
    return 10.0 * std::log10(sum / static_cast<double>(count));
}

// Energy in dB of an effect played once on a channel at full volume: the
// sum of its squared samples per channel, over the mixer's rate.
double effect_energy(const std::string &path, const std::string &disk_file)
{
    if (!open_mixer(disk_file)) {
        return NAN;
    }
    Mix_Chunk *effect = Mix_LoadWAV_RW(SDL_RWFromFile(path.c_str(), "rb"), 1);
    if (effect == nullptr || Mix_PlayChannelTimed(-1, effect, 0, -1) < 0) {
        close_mixer();
        return NAN;
    }
    Mix_Volume(-1, MIX_MAX_VOLUME);
    const Uint32 start = SDL_GetTicks();
    while (Mix_Playing(-1) > 0 && SDL_GetTicks() - start < render_limit_ms) {
        SDL_Delay(5);
    }
    SDL_Delay(50);
    close_mixer();
    Mix_FreeChunk(effect);

    const render r = read_render(disk_file);
    double sum = 0;
    for (const double v : r.samples) {
        sum += v * v;
    }
    return 10.0 * std::log10(sum / channels / rate);
}

}   // namespace

int main(int argc, char *argv[])
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s MEDIA_DIR SECONDS TUNE... -- EFFECT...\n", argv[0]);
        return 2;
    }
    const std::string media = argv[1];
    const double seconds = std::atof(argv[2]);
    const std::string disk_file =
        (std::filesystem::temp_directory_path() / ("sparkblade-levels-" + std::to_string(getpid()) + ".raw"))
            .string();
    bool effects = false;
    std::printf("{");
    const char *separator = "";
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) {
            effects = true;
            continue;
        }
        const std::string path = media + "/" + argv[i];
        const double level = effects ? effect_energy(path, disk_file) : tune_level(path, seconds, disk_file);
        std::remove(disk_file.c_str());
        if (std::isnan(level)) {
            std::fprintf(stderr, "cannot render %s\n", path.c_str());
            return 1;
        }
        std::printf("%s\"%s\": %.3f", separator, argv[i], level);
        separator = ", ";
    }
    std::printf("}\n");
    return 0;
}
