// In the repository's root so that start-up finds the real media; with
// REAL_MEDIA the registry is filled once, as the game does, before any test.
#include "game.h"
#include "support/headless.h"
#include "test_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

int main(int argc, char **argv)
{
    use_headless_drivers();
    ::testing::InitGoogleTest(&argc, argv);
    std::filesystem::current_path(test_paths::source_dir);
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE) < 0) {
        return 1;
    }
#if REAL_MEDIA
    char program[] = "robustness";
    char *args[] = {program, nullptr};
    setup(1, args);
#endif
    const int result = RUN_ALL_TESTS();
    SDL_Quit();
    return result;
}
