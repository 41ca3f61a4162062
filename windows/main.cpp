// The process entry on Windows (a windowed program: no console opens). It
// runs the game from the folder that holds the executable, whatever folder a
// shortcut or a command line started it from, starts the library with no
// subsystems and shuts it down on every way out, and shows any start-up
// error in a message box as well as on stderr, with the same exit status.
#include "desktop.h"
#include "game.h"
#include "windows_platform.h"

#include <windows.h>

#include <cstdlib>

// SDL's header renames main to SDL_main on Windows, for its own start-up
// module; the game's SDL_main is demo.cpp's, and this is the process's entry.
#undef main

namespace {

void end_of_process()
{
    desktop::shut_down_library();
    windows_platform::show_errors();
}

}   // namespace

void desktop::shut_down_library()
{
    SDL_Quit();
}

int main(int argc, char *argv[])
{
    windows_platform::keep_error_text();
    if (!windows_platform::work_beside_executable()) {
        windows_platform::show_errors();
        return 1;
    }
    desktop::choose_video_driver();
    SDL_SetModuleHandle(GetModuleHandleW(nullptr));
    if (SDL_Init(SDL_INIT_NOPARACHUTE) < 0) {
        return 1;
    }
    std::atexit(end_of_process);
    SDL_main(argc, argv);
    return 0;
}
