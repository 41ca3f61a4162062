// Start-up: the library, the window, and the media registry that every screen
// borrows until the process ends.
#include "game.h"

#include <cstdio>
#include <cstdlib>

SDL_Surface *screen;
Uint32 color_grey;
Uint32 color_black;
bool use_audio;

facing_frames<3> img_idle;
facing_frames<6> img_run;
facing_frames<5> img_crouch;
facing_frames<7> img_jump;
facing_frames<10> img_strike;
std::array<SDL_Surface *, facings> img_strike_charge;
facing_frames<2> img_projectile;
facing_frames<2> img_font;
SDL_Surface *img_sparkles;
SDL_Surface *img_blocks;
SDL_Surface *img_title_bkgd;
SDL_Surface *img_menu_bkgd;

Mix_Chunk *snd_jump;
Mix_Chunk *snd_superjump;
Mix_Chunk *snd_thwack;
Mix_Chunk *snd_thud;
Mix_Chunk *snd_duck;
Mix_Chunk *snd_charge;
Mix_Chunk *snd_gong;
Mix_Chunk *snd_menuitem;
Mix_Music *mus_title;
Mix_Music *mus_game;

namespace {

constexpr int no_frame = -1;
constexpr std::size_t path_size = 128;

constexpr int audio_rate = 44100;
constexpr Uint16 audio_format = AUDIO_S16LSB;
constexpr int audio_channels = 2;
constexpr int audio_buffer_samples = 1024;

// Every start-up failure ends the same way once its message is out.
[[noreturn]] void fail_after_shutdown()
{
    shutdown();
    std::exit(1);
}

// Loads two sets of frames 0..N-1 into table[0] and table[1], frame by frame,
// the first set's picture before the second's (right before left facing, gold
// before purple).
template <std::size_t frames>
void load_set_pair(facing_frames<frames> &table, const char *first, const char *second)
{
    for (std::size_t i = 0; i < frames; ++i) {
        const int frame = static_cast<int>(i);
        table[0][i] = my_load_img(first, frame);
        table[1][i] = my_load_img(second, frame);
    }
}

void load_images()
{
    load_set_pair(img_crouch, "right/crouch", "left/crouch");
    load_set_pair(img_idle, "right/idle", "left/idle");
    load_set_pair(img_run, "right/run", "left/run");
    load_set_pair(img_strike, "right/strike", "left/strike");
    img_strike_charge[facing_right] = my_load_img("right/strike-charge", no_frame);
    img_strike_charge[facing_left] = my_load_img("left/strike-charge", no_frame);
    img_sparkles = my_load_img("sparkles", no_frame);
    load_set_pair(img_jump, "right/jump", "left/jump");
    load_set_pair(img_projectile, "right/projectile", "left/projectile");
    img_title_bkgd = my_load_img("title-bkgd", no_frame);
    img_menu_bkgd = my_load_img("menu-bkgd", no_frame);
    load_set_pair(img_font, "font-gold", "font-purple");
    img_blocks = my_load_img("blocks/box", no_frame);
}

void load_sounds_and_tunes()
{
    snd_jump = load_sound("sounds/jump.wav");
    snd_superjump = load_sound("sounds/superjump.wav");
    snd_thwack = load_sound("sounds/thwack.wav");
    snd_thud = load_sound("sounds/thud.wav");
    snd_duck = load_sound("sounds/duck.wav");
    snd_charge = load_sound("sounds/charge.wav");
    snd_gong = load_sound("sounds/gong.wav");
    snd_menuitem = load_sound("sounds/menuitem.wav");
    mus_title = load_tune("music/diplomatic-intro.mod");
    mus_game = load_tune("music/obsessio.mod");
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
