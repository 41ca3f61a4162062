// Collects every picture, and lays out the contact sheet and the icon.
#include "art.h"

#include "font.h"
#include "scenery.h"
#include "source.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace art {
namespace {

constexpr rgba sheet_grey = {128, 128, 128, 255};   // the level's background
constexpr rgba sheet_frame = {112, 112, 112, 255};
constexpr int sheet_scale = 2;
// Each picture's frame takes one pixel on either side, so neighbours 8 apart keep 6 clear pixels
// between their frames.
constexpr int sheet_gap = 8;
constexpr int sheet_margin = 16;
// Labels are drawn in the font's 16-pixel-high cells, so 20 leaves 4 rows below the text, the last
// of which holds the picture's frame.
constexpr int sheet_label_h = 20;

constexpr int icon_size = 64;
constexpr int icon_corner = 8;
constexpr rgba icon_rim = {214, 160, 52, 255};

struct twinkle_spot {
    // The index handed to sparkle_picture; x and y are the twinkle's place in icon pixels.
    int which;
    int x;
    int y;
};
// Two twinkles from the sparkle column, up by the blade.
constexpr std::array<twinkle_spot, 2> icon_twinkles = {{{0, 44, 10}, {2, 10, 22}}};

// The result refers into `frames`, so it lasts only while that vector is alive and not resized. A
// missing name throws, so callers need no check.
const image &frame_named(const std::vector<hero_frame> &frames, std::string_view file)
{
    const auto found = std::find_if(frames.begin(), frames.end(),
                                    [&](const hero_frame &frame) { return frame.file == file; });
    if (found == frames.end()) {
        throw std::runtime_error("no frame named " + std::string(file));
    }
    return found->right;
}

// One set's frames in file order, named by the file name without its number.
struct frame_set {
    std::string name;
    // Borrowed from the hero_frame vector given to sets_of, which must outlive the set.
    std::vector<const image *> pictures;
};

// Groups runs of neighbours: "idle0" and "idle1" both shorten to "idle" and share a set, while a
// name without a number stays whole. Only the latest set is compared, so frames of one set must
// stand together or the name would start a second set.
std::vector<frame_set> sets_of(const std::vector<hero_frame> &frames)
{
    std::vector<frame_set> sets;
    for (const auto &frame : frames) {
        std::string name = frame.file;
        // The cast keeps isdigit defined for negative chars, and the empty test stops a name made
        // only of digits from being read past its start.
        while (!name.empty() && std::isdigit(static_cast<unsigned char>(name.back())) != 0) {
            name.pop_back();
        }
        if (sets.empty() || sets.back().name != name) {
            sets.push_back({name, {}});
        }
        sets.back().pictures.push_back(&frame.right);
    }
    return sets;
}

// "strike-charge" facing left is labelled "STRIKE CHARGE LEFT".
std::string sheet_label(const std::string &set, bool left)
{
    std::string label = set + (left ? " LEFT" : " RIGHT");
    // The font has only digits and capitals, and draw_text throws on anything else but a space, so
    // hyphens and small letters must be replaced here.
    std::transform(label.begin(), label.end(), label.begin(), [](char c) {
        return c == '-' ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    });
    return label;
}

// The sheet's size: each set takes two rows (right, then left), as wide as its frames side by side.
image blank_sheet(const std::vector<frame_set> &sets)
{
    int width = 0;
    int height = sheet_margin;
    // These sums must match the steps place_row takes, or rows would run off the sheet. Two 40x48
    // frames give a row of 16 + 2 * (80 + 8) = 192, so a width of 208, and a height of 16 + 2 *
    // (20 + 96 + 8) + 16 = 280.
    for (const auto &set : sets) {
        int row = sheet_margin;
        int tallest = 0;
        for (const image *picture : set.pictures) {
            row += picture->w * sheet_scale + sheet_gap;
            tallest = std::max(tallest, picture->h * sheet_scale);
        }
        width = std::max(width, row + sheet_margin);
        height += 2 * (sheet_label_h + tallest + sheet_gap);
    }
    return image(width, height + sheet_margin, sheet_grey);
}

// A picture with a faint frame round it that shows its bounds.
void place_framed(image &sheet, const image &picture, int x, int y)
{
    // Running from -1 to w inclusive covers the corners too. The frame lies wholly outside the
    // picture, whose own top-left stays at (x, y).
    for (int k = -1; k <= picture.w; ++k) {
        sheet.set(x + k, y - 1, sheet_frame);
        sheet.set(x + k, y + picture.h, sheet_frame);
    }
    for (int k = -1; k <= picture.h; ++k) {
        sheet.set(x - 1, y + k, sheet_frame);
        sheet.set(x + picture.w, y + k, sheet_frame);
    }
    blit(sheet, picture, x, y);
}

// One labelled row of a set's frames facing one way, from row y; returns the next row's y.
int place_row(image &sheet, const image &label_font, const frame_set &set, bool left, int y)
{
    draw_text(sheet, label_font, sheet_label(set.name, left), sheet_margin, y);
    y += sheet_label_h;
    int x = sheet_margin;
    int tallest = 0;
    for (const image *picture : set.pictures) {
        const image big = scaled(left ? mirrored(*picture) : *picture, sheet_scale);
        place_framed(sheet, big, x, y);
        x += big.w + sheet_gap;
        tallest = std::max(tallest, big.h);
    }
    return y + tallest + sheet_gap;
}

// The icon's tile: rounded corners, a gold rim, night blue deepening downwards.
image icon_tile()
{
    image icon(icon_size, icon_size);
    for (int y = 0; y < icon_size; ++y) {
        for (int x = 0; x < icon_size; ++x) {
            // How far the pixel lies past the centre of the nearest corner's arc, 0 between the
            // arcs: x = 0 gives 8, x = 8 to 55 gives 0, x = 63 gives 8.
            const int dx = std::max({icon_corner - x, x - (icon_size - 1 - icon_corner), 0});
            const int dy = std::max({icon_corner - y, y - (icon_size - 1 - icon_corner), 0});
            const int d2 = dx * dx + dy * dy;
            // Outside the arc the pixel is left unpainted: (0, 0) gives 128 > 64 and is skipped,
            // (0, 8) gives 64 and is kept.
            if (d2 > icon_corner * icon_corner) {
                continue;
            }
            // Beyond radius 6 of 8, so the rim is two pixels thick round the corners as along the
            // straight edges.
            const bool near_corner = d2 > (icon_corner - 2) * (icon_corner - 2);
            const bool near_edge = x < 2 || y < 2 || x > icon_size - 3 || y > icon_size - 3;
            // Runs from 40 at the top to 103 at the bottom, within a byte.
            const auto blue = static_cast<std::uint8_t>(40 + y);
            icon.set(x, y, near_corner || near_edge ? icon_rim : rgba{24, 20, blue, 255});
        }
    }
    return icon;
}

}   // namespace

artwork render_all(const std::string &data_dir)
{
    const text_source hero(data_dir + "/hero.txt");
    const text_source font(data_dir + "/font.txt");
    const text_source scenery(data_dir + "/scenery.txt");
    artwork art;
    art.frames = render_hero(hero);
    for (auto &frame : render_projectiles(hero)) {
        art.frames.push_back(std::move(frame));
    }
    art.sparkles = render_sparkles(scenery);
    art.box = render_box(scenery);
    // Needs the frames and sparkles drawn above, so this cannot move before them.
    art.title = render_title(scenery, font, frame_named(art.frames, "idle0"), art.sparkles);
    art.menu = render_menu(scenery);
    // gold0 must stay first: contact_sheet takes the front strip for its labels.
    for (const char *ramp : {"gold0", "gold1", "purple0", "purple1"}) {
        art.fonts.emplace_back(std::string("images/font-") + ramp + ".png", render_font(font, ramp));
    }
    return art;
}

std::vector<placed_image> game_images(const artwork &art)
{
    std::vector<placed_image> out;
    for (const auto &frame : art.frames) {
        out.emplace_back("images/right/" + frame.file + ".png", frame.right);
        out.emplace_back("images/left/" + frame.file + ".png", mirrored(frame.right));
    }
    out.emplace_back("images/sparkles.png", art.sparkles);
    out.emplace_back("images/blocks/box.png", art.box);
    out.emplace_back("images/title-bkgd.png", art.title);
    out.emplace_back("images/menu-bkgd.png", art.menu);
    // The font paths already begin with images/, so the pairs are copied unchanged.
    out.insert(out.end(), art.fonts.begin(), art.fonts.end());
    return out;
}

image contact_sheet(const artwork &art)
{
    // The sets point into art.frames, which the caller keeps alive throughout.
    const auto sets = sets_of(art.frames);
    const image &label_font = art.fonts.front().second;
    image sheet = blank_sheet(sets);
    int y = sheet_margin;
    for (const auto &set : sets) {
        // Each call returns where the next row starts, so the right-facing row comes directly
        // above its left-facing twin.
        y = place_row(sheet, label_font, set, false, y);
        y = place_row(sheet, label_font, set, true, y);
    }
    return sheet;
}

image desktop_icon(const artwork &art)
{
    image icon = icon_tile();
    const image &hero = frame_named(art.frames, "idle0");
    blit(icon, hero, (icon_size - hero.w) / 2, 0);
    // Drawn after the hero, so the twinkles lie over it where they overlap.
    for (const auto &spot : icon_twinkles) {
        blit(icon, sparkle_picture(art.sparkles, spot.which), spot.x, spot.y);
    }
    return icon;
}

void write_under(const std::string &root, const placed_image &placed)
{
    // An absolute placed.first would replace root altogether, so the paths must stay relative.
    const std::filesystem::path path = std::filesystem::path(root) / placed.first;
    std::filesystem::create_directories(path.parent_path());
    save_png(path.string(), placed.second);
}

}   // namespace art
