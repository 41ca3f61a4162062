// The game's entry in a browser. The page's runtime calls main once the media
// are in place; it starts the library with no subsystems and runs the game.
// The game's loops sleep by unwinding to the browser, which keeps the runtime
// alive, so returning from main ends nothing: the end is a forced exit with
// status 0, which runs SDL_Quit as on the desktop and tells the page.
#include "platform.h"

#include <SDL.h>
#include <emscripten.h>

#include <cstdlib>

extern "C" int SDL_main(int argc, char *argv[]);

int main(int argc, char *argv[])
{
    web_platform_start();
    if (SDL_Init(SDL_INIT_NOPARACHUTE) < 0) {
        return 1;
    }
    std::atexit(SDL_Quit);
    SDL_main(argc, argv);
    emscripten_force_exit(0);
}
