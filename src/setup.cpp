// Start-up: the library, the window, and the media registry (its globals and
// catalogue are in game.h) that every screen borrows until the process ends.
#include "game.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int no_frame = -1;
constexpr std::size_t path_size = 128;

// Every start-up failure ends the same way once its message is out.
[[noreturn]] void fail_after_shutdown()
{
    shutdown();
    std::exit(1);
}

// Loads a picture row: frame by frame, the first set's picture before the second's.
void load_pictures(const media_entry &row)
{
    const int frames = row.frames > 0 ? row.frames : 1;
    for (int i = 0; i < frames; ++i) {
        const int frame = row.frames > 0 ? i : no_frame;
        for (std::size_t set = 0; set < row.paths.size() && row.paths[set] != nullptr; ++set) {
            row.pictures[set][i] = my_load_img(row.paths[set], frame);
        }
    }
}

void load_images()
{
    for (const media_entry &row : media_catalogue) {
        if (row.kind == media_kind::picture) {
            load_pictures(row);
        }
    }
}

// Every effect and tune, in catalogue order; a missing or unreadable file leaves its handle null.
void load_sounds_and_tunes()
{
    for (const media_entry &row : media_catalogue) {
        if (row.kind == media_kind::effect) {
            *row.effect = load_sound(row.paths[0]);
        } else if (row.kind == media_kind::tune) {
            *row.tune = load_tune(row.paths[0]);
        }
    }
}

}   // namespace

Mix_Chunk *load_sound(const char *path)
{
    if (!sound_acceptable(path)) {
        return nullptr;
    }
    return Mix_LoadWAV_RW(SDL_RWFromFile(path, "rb"), 1);
}

Mix_Music *load_tune(const char *path)
{
    return tune_acceptable(path) ? Mix_LoadMUS(path) : nullptr;
}

void shutdown()
{
}

SDL_Surface *my_load_img(const char *name, int frame)
{
    std::array<char, path_size> path{};
    if (frame == no_frame) {
        std::snprintf(path.data(), path.size(), "images/%s.png", name);
    } else {
        std::snprintf(path.data(), path.size(), "images/%s%d.png", name, frame);
    }

    SDL_Surface *loaded = picture_acceptable(path.data()) ? IMG_Load(path.data()) : nullptr;
    if (loaded == nullptr) {
        std::fprintf(stderr, "Error: Can't load %s:\n%s\n", path.data(), SDL_GetError());
        fail_after_shutdown();
    }
    SDL_Surface *converted = SDL_DisplayFormatAlpha(loaded);
    if (converted == nullptr) {
        std::fprintf(stderr, "Error: Can't convert %s:\n%s\n", path.data(), SDL_GetError());
        fail_after_shutdown();
    }
    SDL_FreeSurface(loaded);
    return converted;
}

void setup(int /*argc*/, char * /*argv*/[])
{
    use_audio = true;

    if (SDL_Init(SDL_INIT_VIDEO) < 0) {
        std::fprintf(stderr, "Error: Cannot init video:\n%s\n", SDL_GetError());
        std::exit(1);
    }
    if (use_audio && SDL_Init(SDL_INIT_AUDIO) < 0) {
        std::fprintf(stderr, "Warning: Cannot init audio:\n%s\n", SDL_GetError());
        use_audio = false;
    }

    screen = SDL_SetVideoMode(screen_width, screen_height, screen_depth, 0);
    if (screen == nullptr) {
        std::fprintf(stderr, "Error: Couldn't open window:\n%s\n", SDL_GetError());
        fail_after_shutdown();
    }
    color_grey = SDL_MapRGB(screen->format, 128, 128, 128);
    color_black = SDL_MapRGB(screen->format, 0, 0, 0);

    load_images();

    if (!use_audio) {
        return;
    }
    if (Mix_OpenAudio(audio_rate, audio_format, audio_channels, audio_buffer_samples) < 0) {
        std::fprintf(stderr, "Error: Couldn't open audio!\n%s\n", SDL_GetError());
        fail_after_shutdown();
    }
    load_sounds_and_tunes();
}
