// Shared by the robustness drivers: how long to run, how much heap is in use,
// and a source of arbitrary input events with a fixed seed.
#pragma once

#include <SDL.h>

#include "support/key_events.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's own count of live heap bytes (its allocator replaces malloc's).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace robust {

// The long versions run when ROBUSTNESS_LONG is set; a count can also be
// given outright through its own variable.
inline bool long_run()
{
    const char *value = std::getenv("ROBUSTNESS_LONG");
    return value != nullptr && *value != '\0' && std::string(value) != "0";
}

inline long count_from_env(const char *name, long short_count, long long_count)
{
    if (const char *value = std::getenv(name); value != nullptr && *value != '\0') {
        return std::strtol(value, nullptr, 10);
    }
    return long_run() ? long_count : short_count;
}

// Bytes of heap in use by the whole process right now.
inline std::size_t heap_in_use()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

// Every input a screen reacts to: the session format's table, less its
// key for the tests that no screen uses.
inline const std::vector<named_input> &game_inputs()
{
    static const std::vector<named_input> inputs = [] {
        std::vector<named_input> used;
        for (const named_input &input : session_inputs) {
            if (input.role != input_role::unused) {
                used.push_back(input);
            }
        }
        return used;
    }();
    return inputs;
}

// The inputs that leave the screen they arrive in.
inline const std::vector<named_input> &ways_out()
{
    static const std::vector<named_input> inputs = [] {
        std::vector<named_input> found;
        for (const named_input &input : game_inputs()) {
            if (input.role == input_role::leaves) {
                found.push_back(input);
            }
        }
        return found;
    }();
    return inputs;
}

// Random events: mostly the game's own keys, pressed and released in any
// order, some other keys, mouse, window, joystick and user events, and now
// and then a way out (Escape or the close request) at the given odds.
class event_source {
public:
    explicit event_source(std::uint32_t seed) : rng_(seed)
    {
    }

    // Odds, per event, of Escape or the close request.
    double way_out_odds = 0.001;

    int below(int n)
    {
        return static_cast<int>(rng_() % static_cast<std::uint32_t>(n));
    }
    bool chance(double p)
    {
        return std::uniform_real_distribution<double>(0.0, 1.0)(rng_) < p;
    }

    // How many events arrive before one frame or wait: usually none or a
    // few, sometimes a burst that nearly fills SDL's queue of 128.
    int burst_size()
    {
        const int roll = below(1000);
        if (roll < 550)
            return 0;
        if (roll < 850)
            return 1 + below(2);
        if (roll < 960)
            return 3 + below(6);
        if (roll < 995)
            return 9 + below(32);
        return 41 + below(80);
    }

    SDL_Event event()
    {
        if (chance(way_out_odds)) {
            return chance(0.5) ? close_request() : input_event(pick(ways_out()), true);
        }
        const int roll = below(100);
        if (roll < 80) {
            const named_input &input = pick(game_inputs());
            // A way out is pressed only at its odds; here it is let go.
            const bool pressed = chance(0.5) && input.role != input_role::leaves;
            return input_event(input, pressed);
        }
        if (roll < 88) {
            SDL_Event e =
                key_event(static_cast<SDLKey>(below(SDLK_LAST)), chance(0.5) ? SDL_KEYDOWN : SDL_KEYUP);
            e.key.keysym.mod = static_cast<SDLMod>(rng_() & 0xffff);
            e.key.keysym.unicode = static_cast<Uint16>(rng_());
            e.key.keysym.scancode = static_cast<Uint8>(rng_());
            for (const named_input &input : ways_out()) {
                if (input.kind == input_kind::key && e.key.keysym.sym == input.code) {
                    e.type = e.key.type = SDL_KEYUP;   // a way out is pressed only at its odds
                }
            }
            return e;
        }
        return other_event();
    }

    std::vector<SDL_Event> burst()
    {
        std::vector<SDL_Event> events(static_cast<std::size_t>(burst_size()));
        for (SDL_Event &e : events) {
            e = event();
        }
        return events;
    }

private:
    const named_input &pick(const std::vector<named_input> &inputs)
    {
        return inputs[static_cast<std::size_t>(below(static_cast<int>(inputs.size())))];
    }

    SDL_Event other_event()
    {
        SDL_Event e{};
        switch (below(9)) {
        case 0:
            e.type = SDL_MOUSEMOTION;
            e.motion.x = static_cast<Uint16>(rng_());
            e.motion.y = static_cast<Uint16>(rng_());
            e.motion.xrel = static_cast<Sint16>(rng_());
            e.motion.state = static_cast<Uint8>(rng_());
            break;
        case 1:
        case 2:
            e.type = below(2) == 0 ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
            e.button.button = static_cast<Uint8>(below(8));
            e.button.x = static_cast<Uint16>(rng_());
            break;
        case 3:
            e.type = SDL_ACTIVEEVENT;
            e.active.gain = static_cast<Uint8>(below(2));
            e.active.state = static_cast<Uint8>(below(8));
            break;
        case 4:
            e.type = SDL_VIDEORESIZE;
            e.resize.w = below(4000) - 100;
            e.resize.h = below(4000) - 100;
            break;
        case 5:
            e.type = SDL_VIDEOEXPOSE;
            break;
        case 6:
            e.type = SDL_JOYAXISMOTION;
            e.jaxis.axis = static_cast<Uint8>(below(4));
            e.jaxis.value = static_cast<Sint16>(rng_());
            break;
        case 7:
            e.type = SDL_JOYBUTTONDOWN;
            e.jbutton.button = static_cast<Uint8>(below(16));
            break;
        default:
            e.type = static_cast<Uint8>(SDL_USEREVENT + below(SDL_NUMEVENTS - SDL_USEREVENT));
            e.user.code = static_cast<int>(rng_());
            break;
        }
        return e;
    }

    std::mt19937 rng_;
};

// Queues events; the largest burst (120) still fits SDL's queue of 128.
inline void push_all(const std::vector<SDL_Event> &events)
{
    for (SDL_Event e : events) {
        SDL_PushEvent(&e);
    }
}

}   // namespace robust
