// A scripted session through every screen, on the null platform with the real
// media: the menu, the options screen, CREDITS, a scene visit in which the
// hero does everything, and QUIT. Small enough to run under valgrind:
//   valgrind --error-exitcode=9 --track-origins=yes build-bench/tests/robustness/robustness_session
// Exits 0 when the session ended where the script says, 1 otherwise.
#include "fake_platform.h"
#include "game.h"
#include "key_events.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <utility>
#include <vector>

namespace {

using keys = std::vector<std::pair<SDLKey, Uint8>>;
constexpr Uint8 down = SDL_KEYDOWN;
constexpr Uint8 up = SDL_KEYUP;

} // namespace

int main()
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::filesystem::current_path(SOURCE_DIR);
    if (SDL_Init(SDL_INIT_NOPARACHUTE) < 0) {
        return 1;
    }

    // What the player does at each wait, by the wait's number; the menu's
    // waits are 100 ms, the scene's 22 ms.
    const std::vector<std::pair<int, keys>> script = {
        {1, {{SDLK_DOWN, down}, {SDLK_RETURN, down}}},                 // menu: OPTIONS
        {2, {{SDLK_UP, down}, {SDLK_DOWN, down}, {SDLK_ESCAPE, down}}}, // options screen, then back
        {3, {{SDLK_DOWN, down}, {SDLK_DOWN, down}, {SDLK_SPACE, down}}}, // menu: CREDITS
        {5, {{SDLK_RETURN, down}}},                                      // menu: PLAY at wait 6
        {7, {{SDLK_RIGHT, down}}},                                       // the scene
        {60, {{SDLK_RIGHT, up}, {SDLK_DOWN, down}}},
        {90, {{SDLK_x, down}}},
        {92, {{SDLK_DOWN, up}}},
        {120, {{SDLK_x, up}, {SDLK_LEFT, down}}},
        {150, {{SDLK_LEFT, up}, {SDLK_z, down}}},
        {200, {{SDLK_z, up}}},
        {210, {{SDLK_x, down}, {SDLK_z, down}, {SDLK_RIGHT, down}}},
        {214, {{SDLK_x, up}}},
        {260, {{SDLK_z, up}, {SDLK_RIGHT, up}}},
        {300, {{SDLK_ESCAPE, down}}},                                    // the last frame paces wait 301
        {302, {{SDLK_ESCAPE, down}}},                                    // menu: QUIT at wait 303
    };
    int waits = 0;
    int menu_waits = 0;
    fake::on_delay = [&] {
        ++waits;
        menu_waits += fake::delays.back() == 100 ? 1 : 0;
        fake::delays.clear();
        fake::audio_log.clear();
        for (const auto &[at, presses] : script) {
            if (at == waits) {
                for (const auto &[key, type] : presses) {
                    push_key(key, type);
                }
            }
        }
    };
    char program[] = "demo";
    char *argv[] = {program, nullptr};
    const int status = SDL_main(1, argv);
    std::printf("session: %d waits, %d of them the menu's, status %d\n", waits, menu_waits, status);
    SDL_Quit();
    return status == 0 && waits == 303 && menu_waits == 8 ? 0 : 1;
}
