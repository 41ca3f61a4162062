// The video subsystem up, on SDL's dummy drivers, before any test draws.
#include "support/headless.h"

#include <SDL.h>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    use_headless_drivers();
    ::testing::InitGoogleTest(&argc, argv);
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE) < 0) {
        return 1;
    }
    const int result = RUN_ALL_TESTS();
    SDL_Quit();
    return result;
}
