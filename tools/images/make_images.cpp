// make_images ROOT [--sheet]
//
// Draws every picture the game loads into ROOT/images/... From the text
// sources in tools/images/data. With --sheet it also writes
// ROOT/docs/contact-sheet.png, every character frame at 2x for review, and
// ROOT/dist/sparkblade.png, the desktop icon.
#include "art.h"

#include <cstdio>
#include <cstring>
#include <exception>

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3 || (argc == 3 && std::strcmp(argv[2], "--sheet") != 0)) {
        std::fprintf(stderr, "usage: %s OUTPUT_ROOT [--sheet]\n", argv[0]);
        return 2;
    }
    try {
        const auto files = art::write_images(argv[1], IMAGES_DATA_DIR);
        std::printf("wrote %zu pictures under %s/images\n", files.size(), argv[1]);
        if (argc == 3) {
            art::write_contact_sheet(argv[1], IMAGES_DATA_DIR);
            art::write_icon(argv[1], IMAGES_DATA_DIR);
            std::printf("wrote %s/docs/contact-sheet.png and %s/dist/sparkblade.png\n", argv[1], argv[1]);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_images: %s\n", e.what());
        return 1;
    }
    return 0;
}
