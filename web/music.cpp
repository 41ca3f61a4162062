// Tunes in a browser: the browser cannot decode tracker modules, so the web
// platform provides SDL_mixer's music calls itself. libmikmod, set up as the
// desktop's SDL_mixer sets it up, renders the tune that plays a block at a
// time, a couple of seconds ahead of what the speakers play; the page queues
// the blocks back to back on Web Audio. A block costs a few milliseconds, so
// starting a tune never stalls the game.
#include "platform.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <emscripten.h>
#include <mikmod.h>

#include <array>
#include <string>

struct _Mix_Music {
    std::string path;   // the module file, loaded afresh for every play
};

namespace {

constexpr int player_voices = 64;
constexpr int full_volume = 128;
constexpr int master_volume = 96;
constexpr std::size_t block_frames = 4096;
constexpr int stereo = 2;

bool player_ready = false;
MODULE *playing = nullptr;   // the module being rendered, null when none
std::array<short, block_frames * stereo> block{};

// The software mixer as the desktop's SDL_mixer configures it, at the rate
// the page plays sound at, so that blocks join without resampling.
bool start_player()
{
    if (player_ready) {
        return true;
    }
    MikMod_RegisterDriver(&drv_nos);
    MikMod_RegisterLoader(&load_mod);
    md_mixfreq = static_cast<UWORD>(web_sound_rate());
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

// Loads a module to play once through, as the desktop mixer plays a tune:
// no wrapping, no loops.
MODULE *load_module(const char *path)
{
    MODULE *module = Player_Load(path, player_voices, 0);
    if (module != nullptr) {
        module->extspd = 1;
        module->panflag = 1;
        module->wrap = 0;
        module->loop = 0;
    }
    return module;
}

void stop_rendering()
{
    if (playing != nullptr) {
        Player_Stop();
        Player_Free(playing);
        playing = nullptr;
    }
}

}   // namespace

extern "C" {

// Renders the next block of the tune that plays and hands it to the page;
// returns 0 once the tune has ended (the page then lets the queue run out).
EMSCRIPTEN_KEEPALIVE int web_tune_render_block()
{
    if (playing == nullptr) {
        return 0;
    }
    if (!Player_Active()) {
        stop_rendering();
        return 0;
    }
    VC_WriteBytes(reinterpret_cast<SBYTE *>(block.data()), static_cast<ULONG>(block.size() * sizeof(short)));
    web_tune_queue(block.data(), static_cast<int>(block_frames));
    return 1;
}

Mix_Music *Mix_LoadMUS(const char *file)
{
    web_startup_turn();
    if (!start_player()) {
        return nullptr;
    }
    MODULE *module = load_module(file);
    if (module == nullptr) {
        return nullptr;
    }
    Player_Free(module);
    return new Mix_Music{file};
}

void Mix_FreeMusic(Mix_Music *music)
{
    delete music;
}

int Mix_PlayMusic(Mix_Music *music, int /*loops*/)
{
    Mix_HaltMusic();
    if (music == nullptr) {
        return -1;
    }
    playing = load_module(music->path.c_str());
    if (playing == nullptr) {
        return -1;
    }
    Player_Start(playing);
    Player_SetVolume(full_volume);
    web_tune_start();
    return 0;
}

int Mix_PlayingMusic()
{
    return web_tune_playing();
}

int Mix_HaltMusic()
{
    stop_rendering();
    web_tune_halt();
    return 0;
}

}   // extern "C"
