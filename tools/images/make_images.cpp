// make_images ROOT [--sheet]
//
// Draws every picture the game loads into ROOT/images/... from the text
// sources in tools/images/data. With --sheet it also writes
// ROOT/docs/contact-sheet.png, every character frame at 2x for review, and
// ROOT/dist/sparkblade.png, the desktop icon.
#include "art.h"

#include <cstdio>
#include <exception>
#include <string_view>

namespace {

constexpr int usage_status = 2;

bool wants_sheet(int argc, char **argv)
{
    return argc == 3 && std::string_view(argv[2]) == "--sheet";
}

void make_everything(const std::string &root, bool sheet)
{
    const art::artwork drawn = art::render_all(IMAGES_DATA_DIR);
    const auto images = art::game_images(drawn);
    for (const auto &placed : images) {
        art::write_under(root, placed);
    }
    std::printf("wrote %zu pictures under %s/images\n", images.size(), root.c_str());
    if (sheet) {
        art::write_under(root, {"docs/contact-sheet.png", art::contact_sheet(drawn)});
        art::write_under(root, {"dist/sparkblade.png", art::desktop_icon(drawn)});
        std::printf("wrote %s/docs/contact-sheet.png and %s/dist/sparkblade.png\n", root.c_str(),
                    root.c_str());
    }
}

}   // namespace

int main(int argc, char **argv)
{
    if (argc != 2 && !wants_sheet(argc, argv)) {
        std::fprintf(stderr, "usage: %s OUTPUT_ROOT [--sheet]\n", argv[0]);
        return usage_status;
    }
    try {
        make_everything(argv[1], wants_sheet(argc, argv));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "make_images: %s\n", e.what());
        return 1;
    }
    return 0;
}
