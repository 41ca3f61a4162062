// Tunes in a browser: the browser cannot decode tracker modules, so the web
// platform provides SDL_mixer's music calls itself. libmikmod renders a tune,
// set up as the desktop mixer sets it up, into one buffer the first time it is
// played; Web Audio plays the buffer.
#include "platform.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <mikmod.h>

#include <array>

struct _Mix_Music {
    MODULE *module;   // the loaded tune, freed once rendered
    int tune;         // the page's buffer for it, -1 until rendered
    bool playable;    // false when the render gave nothing to play
};

namespace {

constexpr int mix_rate = 44100;
constexpr int player_voices = 64;
constexpr int full_volume = 128;
constexpr int master_volume = 96;
constexpr int longest_tune_seconds = 600;
constexpr std::size_t block_frames = 4096;
constexpr int stereo = 2;

bool player_ready = false;
std::array<short, block_frames * stereo> block{};

// The software mixer as the desktop's SDL_mixer configures it.
bool start_player()
{
    if (player_ready) {
        return true;
    }
    MikMod_RegisterDriver(&drv_nos);
    MikMod_RegisterLoader(&load_mod);
    md_mixfreq = mix_rate;
    md_device = 0;
    md_volume = master_volume;
    md_musicvolume = full_volume;
    md_sndfxvolume = full_volume;
    md_pansep = full_volume;
    md_reverb = 0;
    md_mode = DMODE_16BITS | DMODE_STEREO | DMODE_HQMIXER | DMODE_SOFT_MUSIC | DMODE_SURROUND;
    player_ready = MikMod_Init("") == 0;
    return player_ready;
}

// Renders the whole tune, once through with no loops, into the page's buffer.
void render(Mix_Music &music)
{
    music.tune = web_tune_create();
    Player_Start(music.module);
    Player_SetVolume(full_volume);
    const long longest = static_cast<long>(longest_tune_seconds) * mix_rate;
    long frames = 0;
    while (Player_Active() && frames < longest) {
        VC_WriteBytes(reinterpret_cast<SBYTE *>(block.data()),
                      static_cast<ULONG>(block.size() * sizeof(short)));
        web_tune_append(music.tune, block.data(), static_cast<int>(block_frames));
        frames += static_cast<long>(block_frames);
    }
    Player_Stop();
    Player_Free(music.module);
    music.module = nullptr;
    music.playable = web_tune_finish(music.tune, mix_rate) != 0;
}

} // namespace

extern "C" {

Mix_Music *Mix_LoadMUS(const char *file)
{
    if (!start_player()) {
        return nullptr;
    }
    MODULE *module = Player_Load(file, player_voices, 0);
    if (module == nullptr) {
        return nullptr;
    }
    // Once through, as the desktop mixer plays a tune: no wrapping, no loops.
    module->extspd = 1;
    module->panflag = 1;
    module->wrap = 0;
    module->loop = 0;
    return new Mix_Music{module, -1, false};
}

void Mix_FreeMusic(Mix_Music *music)
{
    if (music == nullptr) {
        return;
    }
    if (music->module != nullptr) {
        Player_Free(music->module);
    }
    delete music;
}

int Mix_PlayMusic(Mix_Music *music, int /*loops*/)
{
    if (music == nullptr) {
        return -1;
    }
    if (music->tune < 0) {
        render(*music);
    }
    if (!music->playable) {
        return -1;
    }
    web_tune_play(music->tune);
    return 0;
}

int Mix_PlayingMusic()
{
    return web_tune_playing();
}

int Mix_HaltMusic()
{
    web_tune_halt();
    return 0;
}

} // extern "C"
