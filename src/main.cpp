// The process entry. On this platform SDL has no start-up module of its own,
// so this does its job: start the library with no subsystems, make sure it is
// shut down on every way out (the start-up failures' exit(1) included), run the
// game, and end with status 0.
//
// Before that it makes the process safe to run wherever it is started from:
// standard streams that were closed are opened on /dev/null (else the X
// connection could become "stderr", and a start-up message would go into the
// X stream), only a windowing video driver is used unless the user names
// another (desktop_drivers.cpp), and termination signals end the game from
// every screen (desktop_signals.cpp).
//
// It also guards against losing the display. When the X server goes away,
// Xlib reports it and ends the process with exit(1), from inside whatever
// library call noticed it. Classic SDL forgets its display first, so its
// shutdown at exit is harmless; SDL 1.2 on SDL2 (sdl12-compat) would spin for
// ever in its X11 shutdown on the dead connection. So once the display is
// lost, the exit handler stops only the audio device (whose thread must not
// outlive the library) and leaves video alone: the game still ends promptly
// with Xlib's message and status 1, on both libraries.
#include "desktop.h"
#include "game.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

XIOErrorHandler xlib_io_error_handler = nullptr;   // the handler ours runs in front of
bool display_lost = false;

int on_display_lost(Display *display)
{
    display_lost = true;
    return xlib_io_error_handler(display);   // reports it and exits with status 1
}

// Opens each of standard input, output and error that is closed on /dev/null,
// lowest first, so each takes its own number.
void open_closed_standard_streams()
{
    for (int stream = STDIN_FILENO; stream <= STDERR_FILENO; ++stream) {
        if (fcntl(stream, F_GETFD) == -1 && errno == EBADF) {
            const int null_device = open("/dev/null", stream == STDIN_FILENO ? O_RDONLY : O_WRONLY);
            if (null_device != stream && null_device >= 0) {
                dup2(null_device, stream);
                close(null_device);
            }
        }
    }
}

}   // namespace

void desktop::shut_down_library()
{
    if (display_lost) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    SDL_Quit();
}

int main(int argc, char *argv[])
{
    open_closed_standard_streams();
    desktop::choose_video_driver();
    desktop::name_window_class();
    desktop::catch_termination_signals();
    xlib_io_error_handler = XSetIOErrorHandler(on_display_lost);
    if (SDL_Init(SDL_INIT_NOPARACHUTE) < 0) {
        return 1;
    }
    std::atexit(desktop::shut_down_library);
    SDL_main(argc, argv);
    return 0;
}
