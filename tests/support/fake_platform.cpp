/*
 * Replaces SDL's clock, delay and start-up calls and SDL_mixer's playback calls with definitions
 * that work on the shared state in namespace fake, so a test can script time and read back what
 * was played. Fills, blits and flips are noted and then handed to the library's own functions.
 * Time moves only when the game thread delays or flips; other threads get real time. Call reset
 * before each scenario, since the logs and counters otherwise build up.
 */
#include "fake_platform.h"

#include "fake_media.h"
#include "game.h"
#include "trace.h"

#include <dlfcn.h>

#include <chrono>
#include <thread>

namespace fake {

Uint32 now = 0;
Uint32 flip_ms = 0;
std::vector<Uint32> delays;
std::function<void()> on_delay;
std::function<void(SDL_Surface *, const SDL_Rect *, Sint16, Sint16)> on_blit;
std::vector<std::string> audio_log;
int audio_calls = 0;
bool music_playing = false;
bool audio_subsystem_fails = false;

int run_program()
{
    char program[] = "demo";
    char *argv[] = {program, nullptr};
    return SDL_main(1, argv);
}

// The hook on_blit and the flag audio_subsystem_fails also keep their values, so a test that sets
// either has to put it back itself.
void reset()
{
    flip_ms = 0;
    delays.clear();
    on_delay = nullptr;
    audio_log.clear();
    audio_calls = 0;
    music_playing = false;
}

std::vector<std::string> sounds_played()
{
    std::vector<std::string> played;
    const std::string prefix = "play ";
    for (const std::string &entry : audio_log) {
        // "play jump" yields "jump", while "start tune title" and "halt music" do not match and
        // are skipped.
        if (entry.starts_with(prefix)) {
            played.push_back(entry.substr(prefix.size()));
        }
    }
    return played;
}

}   // namespace fake

namespace {

// The clock and the delay are the game's only on its own thread: SDL's audio
// thread, when a test opens a real (dummy) device, keeps real time.
const std::thread::id game_thread = std::this_thread::get_id();

// The id it compares with is taken during static initialisation, so the game has to run on the
// thread that started the program.
bool on_game_thread()
{
    return std::this_thread::get_id() == game_thread;
}

// The library's own function of that name, which the null platform passes drawing on to.
template <typename function>
function library_call(const char *name)
{
    // RTLD_NEXT searches past this executable; a default lookup could find the wrapper itself and
    // recurse without end.
    return reinterpret_cast<function>(dlsym(RTLD_NEXT, name));
}

void log_audio(const std::string &entry)
{
    fake::audio_log.push_back(entry);
    trace::note(entry);
}

// Truncated to 32 bits and counted from an arbitrary start, so only differences between two
// readings mean anything.
Uint32 real_ticks()
{
    const auto since_start = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<Uint32>(std::chrono::duration_cast<std::chrono::milliseconds>(since_start).count());
}

}   // namespace

extern "C" {

int SDL_Init(Uint32 flags)
{
    if ((flags & SDL_INIT_AUDIO) != 0 && fake::audio_subsystem_fails) {
        SDL_SetError("no sound hardware in this test");
        return -1;
    }
    return SDL_InitSubSystem(flags);
}

Uint32 SDL_GetTicks(void)
{
    if (!on_game_thread()) {
        return real_ticks();
    }
    return fake::now;
}

void SDL_Delay(Uint32 ms)
{
    if (!on_game_thread()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return;
    }
    fake::delays.push_back(ms);
    trace::note_pause(ms);
    fake::now += ms;
    // The hook runs last and so sees the new time: with now at 100, a delay of 16 shows it 116.
    if (fake::on_delay) {
        fake::on_delay();
    }
}

// Drawing goes through to the library, and is noted in a running trace.
int SDL_UpperBlit(SDL_Surface *picture, SDL_Rect *source, SDL_Surface *target, SDL_Rect *where)
{
    static const auto blit =
        library_call<int (*)(SDL_Surface *, SDL_Rect *, SDL_Surface *, SDL_Rect *)>("SDL_UpperBlit");
    // Noted before the real blit, because SDL writes the clipped rectangle back into where: a
    // requested x of -8 would read 0 afterwards.
    if (where != nullptr && target == screen) {
        trace::note_blit(picture, source, target, where->x, where->y);
        if (fake::on_blit) {
            fake::on_blit(picture, source, where->x, where->y);
        }
    }
    return blit(picture, source, target, where);
}

int SDL_FillRect(SDL_Surface *target, SDL_Rect *area, Uint32 colour)
{
    static const auto fill = library_call<int (*)(SDL_Surface *, SDL_Rect *, Uint32)>("SDL_FillRect");
    // Only fills of the whole surface reach the trace; partial ones are just drawn.
    if (area == nullptr) {
        trace::note_fill(target, colour);
    }
    return fill(target, area, colour);
}

int SDL_Flip(SDL_Surface *target)
{
    static const auto flip = library_call<int (*)(SDL_Surface *)>("SDL_Flip");
    trace::note("flip");
    if (on_game_thread()) {
        fake::now += fake::flip_ms;
    }
    return flip(target);
}

int Mix_PlayChannelTimed(int /*channel*/, Mix_Chunk *chunk, int /*loops*/, int /*ticks*/)
{
    ++fake::audio_calls;
    log_audio("play " + fake_media::name_of(chunk));
    return chunk != nullptr ? 0 : -1;
}

int Mix_Volume(int /*channel*/, int volume)
{
    ++fake::audio_calls;
    return volume;
}

int Mix_PlayingMusic(void)
{
    ++fake::audio_calls;
    return fake::music_playing ? 1 : 0;
}

int Mix_PlayMusic(Mix_Music *music, int /*loops*/)
{
    ++fake::audio_calls;
    log_audio("start tune " + fake_media::name_of(music));
    // A null tune is still logged, as "(none)", but leaves the music stopped and returns -1.
    fake::music_playing = music != nullptr;
    return music != nullptr ? 0 : -1;
}

int Mix_HaltMusic(void)
{
    ++fake::audio_calls;
    log_audio("halt music");
    fake::music_playing = false;
    return 0;
}

int Mix_HaltChannel(int /*channel*/)
{
    ++fake::audio_calls;
    log_audio("halt channels");
    return 0;
}

}   // extern "C"
