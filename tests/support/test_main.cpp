// The video subsystem up before any test draws (headless: the tests are
// registered with SDL's dummy drivers). Listing the tests starts no video: a
// build from a terminal with no driver set would otherwise pick a text-art
// driver, whose escape codes end up in the first test's name.
#include <SDL.h>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) {
        return RUN_ALL_TESTS();   // the build lists the tests without a display of any kind
    }
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE) < 0) {
        return 1;
    }
    const int result = RUN_ALL_TESTS();
    SDL_Quit();
    return result;
}
