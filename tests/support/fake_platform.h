// A null platform for the game's tests, in the spirit of a headless fixed-step
// build: the test executable defines the SDL clock and the SDL_mixer playback
// calls itself, so the game's code (which calls SDL directly) runs on a
// virtual clock and its sounds are recorded instead of played. Its fills,
// blits and flips go through to SDL and are noted in a running trace (trace.h).
#pragma once

#include <SDL.h>
#include <SDL_mixer.h>

#include <functional>
#include <string>
#include <vector>

namespace fake {

// The virtual millisecond clock: SDL_GetTicks reads it, SDL_Delay advances it.
extern Uint32 now;
// The time a frame's drawing takes: every SDL_Flip advances the clock by
// this much, so the clock moves inside a frame too, not only while the game
// waits. 0 (drawing takes no time) unless a test sets it.
extern Uint32 flip_ms;
// Every SDL_Delay the game asked for, in order.
extern std::vector<Uint32> delays;
// Runs inside every SDL_Delay, after the clock has advanced: the scripted
// player's chance to act while the game waits.
extern std::function<void()> on_delay;

// Audio actions in order: "play jump", "halt channels", "start tune title",
// "halt music". Effects and tunes are named by fake_media.
extern std::vector<std::string> audio_log;
// Every SDL_mixer call made, queries and volume settings included.
extern int audio_calls;
// What Mix_PlayingMusic answers; a started tune plays until halted or ended here.
extern bool music_playing;

// Runs for every blit onto the screen, before it is done, with the
// destination point the game asked for.
extern std::function<void(SDL_Surface *picture, const SDL_Rect *source, Sint16 x, Sint16 y)> on_blit;

// When set, SDL_Init refuses to start the audio subsystem.
extern bool audio_subsystem_fails;

// Runs the whole program as the process entry would, with no arguments
// beyond its name; returns SDL_main's result.
int run_program();

// Clears the log, the delays and the hook, and makes drawing instant again;
// the clock keeps its time.
void reset();

// The effects played so far, in order ("jump", "thud", ...).
std::vector<std::string> sounds_played();

}   // namespace fake
