// make_sounds <root>: regenerate <root>/sounds/*.wav and <root>/music/*.mod.
#include "generate.h"

#include <cstdio>
#include <exception>

// Exits with 2 for a wrong argument count, 1 when generation throws, with the reason on stderr,
// and 0 on success.
int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output root>\n", argv[0]);
        return 2;
    }
    try {
        snd::generate_all(argv[1], SOUNDS_SONG_DIR, true);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "make_sounds: %s\n", e.what());
        return 1;
    }
    return 0;
}
