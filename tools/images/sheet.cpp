// Collects every picture, writes the image tree and the review sheet.
#include "art.h"

#include "font.h"
#include "hero.h"
#include "scenery.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <tuple>

namespace art {

namespace {
// Bundles the three text inputs, each built from a fixed file name under one data directory. Every
// entry point below constructs its own, so the functions share no state and can be called in any
// order.
struct Sources {
    Source hero, font, scenery;
    explicit Sources(const std::string& dir)
        : hero(dir + "/hero.txt"), font(dir + "/font.txt"), scenery(dir + "/scenery.txt") {}
};
} // namespace

// Returns pairs of relative path and picture, in a fixed order: hero and projectile frames, then
// sparkles, box, the two backgrounds and the fonts. Each frame is drawn facing right only; its
// left twin is mirrored here.
std::vector<std::pair<std::string, Image>> all_images(const std::string& data_dir)
{
    const Sources s(data_dir);
    std::vector<std::pair<std::string, Image>> out;
    auto frames = render_hero(s.hero);
    for (auto& f : render_projectiles(s.hero))
        frames.push_back(f);
    // Points into frames, so frames must not grow once this is set. Both render calls are
    // therefore finished before the loop, which iterates by reference rather than over copies.
    const Image* idle0 = nullptr;
    for (const auto& f : frames) {
        out.emplace_back("images/right/" + f.file + ".png", f.right);
        out.emplace_back("images/left/" + f.file + ".png", mirrored(f.right));
        if (f.file == "idle0")
            idle0 = &f.right;
    }
    const Image sparkles = render_sparkles(s.scenery);
    out.emplace_back("images/sparkles.png", sparkles);
    out.emplace_back("images/blocks/box.png", render_box(s.scenery));
    // Without an idle0 frame the title is still rendered, with a 1x1 picture in the hero's place.
    out.emplace_back("images/title-bkgd.png", render_title(s.scenery, s.font, idle0 ? *idle0 : Image(1, 1), sparkles));
    out.emplace_back("images/menu-bkgd.png", render_menu(s.scenery));
    for (const char* ramp : {"gold0", "gold1", "purple0", "purple1"})
        out.emplace_back(std::string("images/font-") + ramp + ".png", render_font(s.font, ramp));
    return out;
}

// Writes the pictures below root and returns their paths relative to root, in the order of
// all_images.
std::vector<std::string> write_images(const std::string& root, const std::string& data_dir)
{
    std::vector<std::string> written;
    for (const auto& [rel, img] : all_images(data_dir)) {
        const std::filesystem::path p = std::filesystem::path(root) / rel;
        std::filesystem::create_directories(p.parent_path());
        write_png(p.string(), img);
        written.push_back(rel);
    }
    return written;
}

void write_contact_sheet(const std::string& root, const std::string& data_dir)
{
    const Sources s(data_dir);
    auto frames = render_hero(s.hero);
    for (auto& f : render_projectiles(s.hero))
        frames.push_back(f);
    // group frames by set name (the file name without its number)
    std::vector<std::pair<std::string, std::vector<Image>>> sets;
    for (const auto& f : frames) {
        std::string name = f.file;
        // Strips trailing digits, so idle0 and idle1 both become idle. The cast matters because
        // isdigit is undefined for negative char values.
        while (!name.empty() && std::isdigit(static_cast<unsigned char>(name.back())))
            name.pop_back();
        // Only neighbouring frames are merged: a name that returns after a different one starts a
        // second set.
        if (sets.empty() || sets.back().first != name)
            sets.push_back({name, {}});
        sets.back().second.push_back(f.right);
    }
    const Image label_font = render_font(s.font, "gold0");
    const int scale = 2, gap = 8, margin = 16, label_h = 20;
    int width = 0, height = margin;
    // Measuring pass; its sums must match the steps of the drawing pass below. Two 32x40 frames
    // give a width of 16 + 2 * (64 + 8) + 16 = 176 and add 2 * (20 + 80 + 8) = 216 to the height,
    // doubled for the two facings.
    for (const auto& [name, imgs] : sets) {
        int row = margin;
        int tallest = 0;
        for (const auto& i : imgs) {
            row += i.w * scale + gap;
            tallest = std::max(tallest, i.h * scale);
        }
        width = std::max(width, row + margin);
        height += 2 * (label_h + tallest + gap);
    }
    height += margin;
    Image sheet(width, height, {128, 128, 128, 255});
    int y = margin;
    for (const auto& [name, imgs] : sets) {
        for (int facing = 0; facing < 2; ++facing) {
            std::string label = name + (facing ? " LEFT" : " RIGHT");
            std::transform(label.begin(), label.end(), label.begin(), [](char c) {
                return c == '-' ? ' ' : char(std::toupper(static_cast<unsigned char>(c)));
            });
            draw_text(sheet, label_font, label, margin, y);
            y += label_h;
            int x = margin, tallest = 0;
            for (const auto& i : imgs) {
                const Image big = scaled(facing ? mirrored(i) : i, scale);
                // a faint frame shows each picture's bounds
                for (int k = -1; k <= big.w; ++k) {
                    sheet.set(x + k, y - 1, {112, 112, 112, 255});
                    sheet.set(x + k, y + big.h, {112, 112, 112, 255});
                }
                for (int k = -1; k <= big.h; ++k) {
                    sheet.set(x - 1, y + k, {112, 112, 112, 255});
                    sheet.set(x + big.w, y + k, {112, 112, 112, 255});
                }
                blit(sheet, big, x, y);
                x += big.w + gap;
                tallest = std::max(tallest, big.h);
            }
            y += tallest + gap;
        }
    }
    const std::filesystem::path p = std::filesystem::path(root) / "docs" / "contact-sheet.png";
    std::filesystem::create_directories(p.parent_path());
    write_png(p.string(), sheet);
}

void write_icon(const std::string& root, const std::string& data_dir)
{
    const Sources s(data_dir);
    const auto frames = render_hero(s.hero);
    const auto idle0 = std::find_if(frames.begin(), frames.end(), [](const auto& f) { return f.file == "idle0"; });
    const Image sparkles = render_sparkles(s.scenery);

    // A night-blue tile with rounded corners and a gold rim, the hero standing on it.
    constexpr int size = 64, corner = 8;
    Image icon(size, size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Distance past the inner square 8..55, zero inside it, so only corners get both dx
            // and dy. Pixel (2,2) has d2 = 72, over 64, and is left unpainted; (3,3) has 50 and is
            // painted.
            const int dx = std::max({corner - x, x - (size - 1 - corner), 0});
            const int dy = std::max({corner - y, y - (size - 1 - corner), 0});
            const int d2 = dx * dx + dy * dy;
            if (d2 > corner * corner)
                continue;
            // The rim is two pixels wide: at y 30, x 1 gives d2 = 49, above 36, while x 2 gives
            // exactly 36 and gets the fill.
            const bool rim = d2 > (corner - 2) * (corner - 2) || x < 2 || y < 2 || x > size - 3 || y > size - 3;
            // Runs from 40 at the top to 103 at the bottom, so the blue brightens downwards.
            const auto shade = static_cast<std::uint8_t>(40 + y);
            icon.set(x, y, rim ? Rgba{214, 160, 52, 255} : Rgba{24, 20, shade, 255});
        }
    }
    if (idle0 != frames.end())
        blit(icon, idle0->right, (size - idle0->right.w) / 2, 0);
    // two twinkles from the sparkle sheet, up by the blade
    for (const auto& [picture, x, y] : {std::tuple{0, 44, 10}, std::tuple{2, 10, 22}}) {
        Image twinkle(8, 8);
        // The sparkles are stacked vertically, so picture 2 is read from rows 16 to 23.
        for (int ty = 0; ty < 8; ++ty)
            for (int tx = 0; tx < 8; ++tx)
                twinkle.set(tx, ty, sparkles.get(tx, picture * 8 + ty));
        blit(icon, twinkle, x, y);
    }
    const std::filesystem::path p = std::filesystem::path(root) / "dist" / "sparkblade.png";
    std::filesystem::create_directories(p.parent_path());
    write_png(p.string(), icon);
}

} // namespace art
