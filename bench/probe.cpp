// A probe preloaded into the real `demo` program (LD_PRELOAD) by bench_process.
// It stands in front of a few SDL calls, passes them on unchanged, and:
//   PROBE_TIMES_FD=n     writes "<phase> <ns>" lines (CLOCK_MONOTONIC) to fd n
//                        for each start-up step, then ends the process as soon
//                        as the first menu picture is on the screen;
//   PROBE_SCREEN=name    menu, options or scene: queues the keys that lead there
//                        at the program's first look at its input, then leaves it idle;
//   PROBE_PLAY=1         in the scene, keeps pressing and releasing the hero's
//                        keys at random, as a player would (never Escape);
//   PROBE_POLLS=n        with PROBE_SCREEN=scene: once the scene has found its
//                        input queue empty n times (once a frame, and again after
//                        each key PROBE_PLAY presses), writes "probe: n scene
//                        polls, peak resident K kB" on stderr and ends the
//                        program (exit status 0), and after it "probe: F
//                        frames, R frames/s, median M ms, p99 P ms": the
//                        time from each empty poll to the next, one a frame.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>

#include "clock.h"
#include "key_events.h"
#include "session.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

int times_fd = -1;
bool playing = false;
long polls_to_run = 0;                     // PROBE_POLLS, or 0 for no end
bool in_event_state = false;               // inside SDL_EventState
std::vector<long long> empty_poll_times;   // when the scene found its queue empty, ns

void mark(const char *phase, long long at)
{
    if (times_fd < 0) {
        return;
    }
    char line[96];
    const int n = std::snprintf(line, sizeof line, "%s %lld\n", phase, at);
    if (write(times_fd, line, static_cast<std::size_t>(n)) != n) {
        _exit(3);
    }
}

template <typename F>
F real(const char *name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

__attribute__((constructor)) void probe_loaded()
{
    if (const char *fd = std::getenv("PROBE_TIMES_FD")) {
        times_fd = std::atoi(fd);
    }
    playing = std::getenv("PROBE_PLAY") != nullptr;
    if (const char *polls = std::getenv("PROBE_POLLS")) {
        polls_to_run = std::atol(polls);
    }
    mark("loaded", now_ns());
}

// Says how long the frames took from one empty poll to the next: their
// number, their rate, the median and the 99th percentile.
void say_frame_times()
{
    if (empty_poll_times.size() < 2) {
        return;
    }
    std::vector<long long> frames;
    for (std::size_t i = 1; i < empty_poll_times.size(); ++i) {
        frames.push_back(empty_poll_times[i] - empty_poll_times[i - 1]);
    }
    const double span_s = static_cast<double>(empty_poll_times.back() - empty_poll_times.front()) / 1e9;
    std::sort(frames.begin(), frames.end());
    const auto at = [&](double share) {
        return static_cast<double>(
                   frames[static_cast<std::size_t>(share * static_cast<double>(frames.size() - 1))]) /
               1e6;
    };
    std::fprintf(stderr, "probe: %zu frames, %.2f frames/s, median %.2f ms, p99 %.2f ms\n", frames.size(),
                 static_cast<double>(frames.size()) / span_s, at(0.5), at(0.99));
}

// Says how many empty polls the scene made and the peak resident size, and ends the program.
[[noreturn]] void end_after_polls(long polls)
{
    long peak_kb = 0;
    if (std::FILE *status = std::fopen("/proc/self/status", "r")) {
        char line[128];
        while (std::fgets(line, sizeof line, status) != nullptr) {
            if (std::strncmp(line, "VmHWM:", 6) == 0) {
                peak_kb = std::atol(line + 6);
            }
        }
        std::fclose(status);
    }
    std::fprintf(stderr, "probe: %ld scene polls, peak resident %ld kB\n", polls, peak_kb);
    say_frame_times();
    std::exit(0);
}

}   // namespace

extern "C" {

int SDL_Init(Uint32 flags)
{
    static const auto next = real<int (*)(Uint32)>("SDL_Init");
    const long long start = now_ns();
    const int result = next(flags);
    const long long end = now_ns();
    const char *what = (flags & SDL_INIT_VIDEO) != 0   ? "init-video"
                       : (flags & SDL_INIT_AUDIO) != 0 ? "init-audio"
                                                       : "init-sdl";
    char begin[32];
    std::snprintf(begin, sizeof begin, "%s-begin", what);
    mark(begin, start);
    mark(what, end);
    return result;
}

SDL_Surface *SDL_SetVideoMode(int width, int height, int bpp, Uint32 flags)
{
    static const auto next = real<SDL_Surface *(*)(int, int, int, Uint32)>("SDL_SetVideoMode");
    mark("window-begin", now_ns());
    SDL_Surface *result = next(width, height, bpp, flags);
    mark("window", now_ns());
    return result;
}

SDL_Surface *IMG_Load(const char *file)
{
    static const auto next = real<SDL_Surface *(*)(const char *)>("IMG_Load");
    const long long start = now_ns();
    SDL_Surface *result = next(file);
    mark("image-load-begin", start);
    mark("image-load", now_ns());
    return result;
}

SDL_Surface *SDL_DisplayFormatAlpha(SDL_Surface *surface)
{
    static const auto next = real<SDL_Surface *(*)(SDL_Surface *)>("SDL_DisplayFormatAlpha");
    const long long start = now_ns();
    SDL_Surface *result = next(surface);
    mark("image-convert-begin", start);
    mark("image-convert", now_ns());
    return result;
}

int Mix_OpenAudio(int frequency, Uint16 format, int channels, int chunksize)
{
    static const auto next = real<int (*)(int, Uint16, int, int)>("Mix_OpenAudio");
    mark("audio-device-begin", now_ns());
    const int result = next(frequency, format, channels, chunksize);
    mark("audio-device", now_ns());
    return result;
}

Mix_Chunk *Mix_LoadWAV_RW(SDL_RWops *src, int freesrc)
{
    static const auto next = real<Mix_Chunk *(*)(SDL_RWops *, int)>("Mix_LoadWAV_RW");
    mark("effect-begin", now_ns());
    Mix_Chunk *result = next(src, freesrc);
    mark("effect", now_ns());
    return result;
}

Mix_Music *Mix_LoadMUS(const char *file)
{
    static const auto next = real<Mix_Music *(*)(const char *)>("Mix_LoadMUS");
    mark("tune-begin", now_ns());
    Mix_Music *result = next(file);
    mark("tune", now_ns());
    return result;
}

int SDL_Flip(SDL_Surface *surface)
{
    static const auto next = real<int (*)(SDL_Surface *)>("SDL_Flip");
    const int result = next(surface);
    if (times_fd >= 0) {
        mark("first-picture", now_ns());
        _exit(0);
    }
    return result;
}

// SDL_EventState empties the queue of the type it turns off by polling (the
// desktop layer turns joystick events on and off while opening its window):
// those polls are the library's, not the program's first look at its input.
Uint8 SDL_EventState(Uint8 type, int state)
{
    static const auto next = real<Uint8 (*)(Uint8, int)>("SDL_EventState");
    in_event_state = true;
    const Uint8 result = next(type, state);
    in_event_state = false;
    return result;
}

int SDL_PollEvent(SDL_Event *event)
{
    static const auto next = real<int (*)(SDL_Event *)>("SDL_PollEvent");
    if (in_event_state) {
        return next(event);
    }
    static bool first = true;
    static bool to_scene = false;
    static long empty_polls = 0;
    static unsigned seed = 12345;
    if (first) {
        first = false;
        const char *screen = std::getenv("PROBE_SCREEN");
        if (screen != nullptr && std::strcmp(screen, "options") == 0) {
            session::queue(session::events("press down, press return"));
        } else if (screen != nullptr && std::strcmp(screen, "scene") == 0) {
            session::queue(session::events("press return"));
            to_scene = true;
        }
    }
    const int result = next(event);
    // The menu finds its queue empty once before it leaves; from then on the
    // scene looks at its input until the queue is empty, once a frame.
    if (result == 0 && to_scene) {
        ++empty_polls;
        if (polls_to_run > 0) {
            empty_poll_times.push_back(now_ns());
        }
        if (polls_to_run > 0 && empty_polls > polls_to_run) {
            end_after_polls(empty_polls - 1);
        }
    }
    if (result == 0 && to_scene && playing && empty_polls >= 2) {
        seed = seed * 1103515245u + 12345u;
        const unsigned roll = (seed >> 16) % 64;
        static const SDLKey keys[] = {SDLK_LEFT, SDLK_RIGHT, SDLK_DOWN, SDLK_x, SDLK_z};
        if (roll < 10) {
            push_key(keys[roll % 5], roll < 5 ? SDL_KEYDOWN : SDL_KEYUP);
        }
    }
    return result;
}

}   // extern "C"
