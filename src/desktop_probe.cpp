// The platform probe that the launcher and ./play run before the game: it
// asks the same SDL 1.2 library the game will use whether the display
// answers, with the game's choice of video driver (desktop_drivers.cpp), or
// whether a sound output opens, in the game's audio format. Its status says
// so (0 yes, 1 no); it prints nothing of its own, and what the libraries
// print is for the caller to drop. A display or sound server that takes the
// connection but never answers is a "no" after a while too.
//
//   platform_probe display | sound
#include "desktop.h"
#include "game.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

// Long enough for a display over a slow ssh tunnel; a server that has not
// answered by then would leave the game hanging as well.
constexpr unsigned patience_seconds = 10;

bool display_answers()
{
    desktop::choose_video_driver();
    return SDL_Init(SDL_INIT_VIDEO) == 0;
}

void silence(void *, Uint8 *stream, int length)
{
    std::memset(stream, 0, static_cast<std::size_t>(length));
}

// Opens the sound output and closes it again, never unpaused: nothing is heard.
bool sound_output_opens()
{
    if (SDL_Init(SDL_INIT_AUDIO) != 0) {
        return false;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = audio_rate;
    wanted.format = audio_format;
    wanted.channels = static_cast<Uint8>(audio_channels);
    wanted.samples = static_cast<Uint16>(audio_buffer_samples);
    wanted.callback = silence;
    if (SDL_OpenAudio(&wanted, nullptr) != 0) {
        return false;
    }
    SDL_CloseAudio();
    return true;
}

}   // namespace

int main(int argc, char *argv[])
{
    constexpr int usage = 2;
    if (argc != 2) {
        return usage;
    }
    alarm(patience_seconds);
    bool yes = false;
    if (std::strcmp(argv[1], "display") == 0) {
        yes = display_answers();
    } else if (std::strcmp(argv[1], "sound") == 0) {
        yes = sound_output_opens();
    } else {
        return usage;
    }
    SDL_Quit();
    std::_Exit(yes ? 0 : 1);   // nothing else to do at exit: the answer is all
}
