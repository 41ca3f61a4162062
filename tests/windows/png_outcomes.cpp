// Prints what the Windows platform's PNG reader makes of picture cases
// (png_cases.h), one line each, for the Linux test to hold against
// SDL_image's: png_outcomes FOLDER PATH..., the paths relative to FOLDER.
#include "png_cases.h"
#include "png_reader.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <filesystem>

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: png_outcomes FOLDER PATH...\n");
        return 2;
    }
    _setmode(_fileno(stdout), _O_BINARY);   // lines end as on Linux, for the comparison
    if (!png_cases::open_game_screen()) {
        std::fprintf(stderr, "png_outcomes: no screen: %s\n", SDL_GetError());
        return 1;
    }
    std::filesystem::current_path(argv[1]);
    for (int i = 2; i < argc; ++i) {
        std::printf("%s\n", png_cases::outcome(png_reader::load, argv[i]).c_str());
    }
    return 0;
}
