// SDL's drivers for a run without a screen or a sound card.
#pragma once

#include <cstdlib>

// Chooses SDL's dummy video and audio drivers for this process and the
// children it starts; every test program calls it first thing, and CTest
// registers the tests with the same two variables.
inline void use_headless_drivers()
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}
