// The process entry. On this platform SDL has no start-up module of its own,
// so this does its job: start the library with no subsystems, make sure it is
// shut down on every way out (the start-up failures' exit(1) included), run the
// game, and end with status 0.
#include "game.h"

#include <cstdlib>

int main(int argc, char *argv[])
{
    if (SDL_Init(SDL_INIT_NOPARACHUTE) < 0) {
        return 1;
    }
    std::atexit(SDL_Quit);
    SDL_main(argc, argv);
    return 0;
}
