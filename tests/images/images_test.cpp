// The pictures under images/ are generated; these tests regenerate them and
// read them back to check what the game relies on.
#include "child_process.h"
#include "image.h"
#include "source.h"
#include "test_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const fs::path repo_root = test_paths::source_dir;

art::image load(const std::string &rel)
{
    return art::read_png((repo_root / rel).string());
}

std::string bytes_of(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

double luma(art::rgba c)
{
    return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
}

struct ink_bounds {
    int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
    bool empty() const
    {
        return x1 < 0;
    }
};
ink_bounds ink_box(const art::image &img, int x0, int y0, int x1, int y1)
{
    ink_bounds b;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (img.at(x, y).a) {
                b.x0 = std::min(b.x0, x);
                b.y0 = std::min(b.y0, y);
                b.x1 = std::max(b.x1, x);
                b.y1 = std::max(b.y1, y);
            }
    return b;
}
ink_bounds ink_box(const art::image &img)
{
    return ink_box(img, 0, 0, img.w, img.h);
}

// The character sets: how many frames, their size, and where the 32-px body
// column sits in a right-facing picture.
struct character_set {
    std::string name;
    int frames;   // 0 = a single picture named exactly `name`
    int w, h, body_x;
};
const std::vector<character_set> character_sets = {
    {"crouch", 5, 64, 64, 16},    {"idle", 3, 32, 64, 0},          {"run", 6, 64, 64, 16},
    {"strike", 10, 80, 64, 0},    {"strike-charge", 0, 44, 64, 0}, {"jump", 7, 64, 64, 16},
    {"projectile", 2, 32, 16, 0},
};

std::vector<std::string> files_of(const character_set &s)
{
    if (s.frames == 0)
        return {s.name};
    std::vector<std::string> out;
    for (int i = 0; i < s.frames; ++i)
        out.push_back(s.name + std::to_string(i));
    return out;
}

art::image right(const std::string &f)
{
    return load("images/right/" + f + ".png");
}

std::set<std::string> files_under(const fs::path &dir)
{
    std::set<std::string> out;
    for (const auto &e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file())
            out.insert(fs::relative(e.path(), dir).generic_string());
    return out;
}

}   // namespace

// ------------------------------------------------------------ regeneration

TEST(Generator, RegeneratesCommittedPicturesByteForByte)
{
    const fs::path out = fs::temp_directory_path() / ("sparkblade-images-" + std::to_string(::getpid()));
    fs::remove_all(out);
    child::launch how;
    how.argv = {test_paths::make_images, out.string(), "--sheet"};
    child::process make_images = child::process::start(how);
    const std::optional<child::ending> ending = make_images.wait();
    ASSERT_TRUE(ending.has_value()) << "make_images still runs";
    ASSERT_TRUE(ending->exited_with(0)) << "make_images: " << ending->describe() << "\n" << make_images.err();

    const auto made = files_under(out / "images");
    const auto committed = files_under(repo_root / "images");
    EXPECT_EQ(made, committed) << "images/ holds stale or missing files";
    for (const auto &f : made)
        EXPECT_TRUE(bytes_of(out / "images" / f) == bytes_of(repo_root / "images" / f))
            << f << " differs; run make_images";
    EXPECT_TRUE(bytes_of(out / "docs/contact-sheet.png") == bytes_of(repo_root / "docs/contact-sheet.png"))
        << "docs/contact-sheet.png is stale";
    EXPECT_TRUE(bytes_of(out / "dist/sparkblade.png") == bytes_of(repo_root / "dist/sparkblade.png"))
        << "dist/sparkblade.png is stale";
    fs::remove_all(out);
}

// ------------------------------------------------------------ layout

TEST(Layout, EveryPictureHasTheSizeTheGameExpects)
{
    std::set<std::string> expected;
    auto check = [&](const std::string &rel, int w, int h) {
        expected.insert(rel);
        const art::image img = load(rel);
        EXPECT_EQ(img.w, w) << rel;
        EXPECT_EQ(img.h, h) << rel;
    };
    for (const auto &s : character_sets)
        for (const auto &f : files_of(s))
            for (const char *facing : {"right", "left"})
                check(std::string("images/") + facing + "/" + f + ".png", s.w, s.h);
    check("images/sparkles.png", 8, 32);
    check("images/title-bkgd.png", 640, 480);
    check("images/menu-bkgd.png", 640, 480);
    for (const char *f : {"gold0", "gold1", "purple0", "purple1"})
        check(std::string("images/font-") + f + ".png", 576, 16);
    check("images/blocks/box.png", 32, 40);

    std::set<std::string> on_disk;
    for (const auto &f : files_under(repo_root / "images"))
        on_disk.insert("images/" + f);
    EXPECT_EQ(on_disk, expected);
}

TEST(Layout, LeftFramesMirrorRightFramesAndUseRealAlpha)
{
    for (const auto &s : character_sets)
        for (const auto &f : files_of(s)) {
            const art::image r = right(f), l = load("images/left/" + f + ".png");
            EXPECT_TRUE(l == art::mirrored(r)) << f;
            const auto clear = std::count_if(r.px.begin(), r.px.end(), [](art::rgba c) { return c.a == 0; });
            const auto solid =
                std::count_if(r.px.begin(), r.px.end(), [](art::rgba c) { return c.a == 255; });
            EXPECT_GT(clear, long(r.px.size() / 3)) << f << " should be mostly see-through";
            EXPECT_GT(solid, 40) << f << " has too little ink";
        }
}

TEST(Layout, GroundedFramesStandOnTheBottomRowUnderTheBody)
{
    // Frames where the hero's feet are on the floor.
    std::vector<std::pair<std::string, int>> grounded;   // file, body column x
    for (const auto &s : character_sets) {
        if (s.name == "projectile" || s.name == "jump")
            continue;
        for (const auto &f : files_of(s))
            grounded.emplace_back(f, s.body_x);
    }
    grounded.emplace_back("jump0", 16);   // take-off
    grounded.emplace_back("jump6", 16);   // landing
    for (const auto &[f, body_x] : grounded) {
        const art::image img = right(f);
        const ink_bounds feet = ink_box(img, 0, img.h - 1, img.w, img.h);
        ASSERT_FALSE(feet.empty()) << f << " does not touch the bottom row";
        const double middle = (feet.x0 + feet.x1) / 2.0;
        EXPECT_GE(middle, body_x) << f << " feet are not under the body";
        EXPECT_LE(middle, body_x + 31) << f << " feet are not under the body";
    }
    // In the air the feet leave the bottom row, at least in the tuck.
    EXPECT_TRUE(ink_box(right("jump3"), 0, 60, 64, 64).empty());
}

TEST(Layout, NothingIsCutOffAtTheEdges)
{
    // Only the feet may touch the picture's border (the bottom row).
    for (const auto &s : character_sets)
        for (const auto &f : files_of(s)) {
            const art::image img = right(f);
            EXPECT_TRUE(ink_box(img, 0, 0, img.w, 1).empty()) << f << " top";
            EXPECT_TRUE(ink_box(img, 0, 0, 1, img.h).empty()) << f << " left";
            EXPECT_TRUE(ink_box(img, img.w - 1, 0, img.w, img.h).empty()) << f << " right";
        }
}

TEST(Layout, FramesOfEachAnimationDiffer)
{
    for (const auto &s : character_sets) {
        const auto files = files_of(s);
        for (std::size_t i = 0; i < files.size(); ++i)
            for (std::size_t j = i + 1; j < files.size(); ++j)
                EXPECT_FALSE(right(files[i]) == right(files[j])) << files[i] << " == " << files[j];
    }
}

// Eye pixels: dark ink with skin on either side, in the head's rows. An open
// eye is a short upright stroke (two of them), a closed one a flat line (one).
int open_eye_pixels(const art::image &img)
{
    const auto skin = [](art::rgba c) { return c.a == 255 && c.r > 180 && c.g > 100 && c.b + 40 < c.r; };
    int n = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 1; x + 1 < img.w; ++x)
            if (img.at(x, y).a == 255 && luma(img.at(x, y)) < 50 && skin(img.at(x - 1, y)) &&
                skin(img.at(x + 1, y)))
                ++n;
    return n;
}

// Frame 2 can stay up for a whole half of the slow idle cycle (over a second),
// so it is a held pose with the whole body in it, never a blink.
TEST(Layout, TheHeldIdlePoseBreathesWithItsEyesOpen)
{
    const art::image calm = right("idle0"), held = right("idle2");
    ASSERT_GE(open_eye_pixels(calm), 2);
    EXPECT_EQ(open_eye_pixels(held), open_eye_pixels(calm)) << "idle2 closes its eyes";
    int changed_below_head = 0;
    for (int y = 24; y < calm.h; ++y)
        for (int x = 0; x < calm.w; ++x)
            changed_below_head += calm.at(x, y) == held.at(x, y) ? 0 : 1;
    EXPECT_GT(changed_below_head, 20) << "idle2 is idle0 with only the head changed";
}

TEST(Layout, StrikeSwingsAwayFromTheBody)
{
    for (int i = 0; i < 10; ++i) {
        const art::image img = right("strike" + std::to_string(i));
        // the feet stay in the body column
        const ink_bounds feet = ink_box(img, 0, 60, img.w, img.h);
        EXPECT_LE(feet.x1, 40) << "strike" << i;
        // drawn back while winding up (so the 44-px flash can hold it), out to the right in the swing
        const ink_bounds reach = ink_box(img, 44, 0, img.w, img.h);
        if (i <= 6) {
            EXPECT_TRUE(reach.empty()) << "strike" << i << " should still be drawn back";
        } else {
            EXPECT_FALSE(reach.empty()) << "strike" << i << " should reach out to the right";
        }
    }
}

// The charged picture stands in for the hold pose one frame in four while
// the strike is held, so it must shimmer rather than strobe: the figure keeps
// its own colours (the body's mean luma within 12 levels, at most a tenth of
// its pixels changed by more than 64), and the glow is a halo around it. Both
// facings, each charge picture over the part of the hold picture it covers.
TEST(Layout, ChargeGlowShimmersOverTheHoldPose)
{
    struct facing_case {
        const char *facing;
        int hold_x;   // where the charge picture's left edge lies in the hold picture
    };
    constexpr int strike_w = 80, charge_w = 44;
    constexpr facing_case cases[] = {{"right", 0}, {"left", strike_w - charge_w}};
    for (const auto &c : cases) {
        const std::string dir = std::string("images/") + c.facing + "/";
        const art::image hold = art::cropped(load(dir + "strike6.png"), c.hold_x, 0, charge_w, 64);
        const art::image glow = load(dir + "strike-charge.png");
        ASSERT_EQ(glow.w, charge_w) << c.facing;
        double hold_l = 0, glow_l = 0;
        int n = 0, changed = 0;
        for (int y = 0; y < hold.h; ++y)
            for (int x = 0; x < hold.w; ++x) {
                if (hold.at(x, y).a == 0)
                    continue;
                EXPECT_EQ(glow.at(x, y).a, 255) << c.facing << " " << x << "," << y;
                hold_l += luma(hold.at(x, y));
                glow_l += luma(glow.at(x, y));
                changed += std::abs(luma(glow.at(x, y)) - luma(hold.at(x, y))) > 64 ? 1 : 0;
                ++n;
            }
        ASSERT_GT(n, 0) << c.facing;
        EXPECT_LE(std::abs(glow_l - hold_l) / n, 12.0) << c.facing << ": the body is recoloured";
        EXPECT_LE(changed, n / 10) << c.facing << ": pixels that flash";
        const ink_bounds halo = ink_box(glow), body = ink_box(hold);
        EXPECT_TRUE(halo.x0 < body.x0 && halo.y0 < body.y0 && halo.x1 > body.x1) << c.facing << ": no halo";
    }
}

// The blade's pixels in a picture, by the hero's steel colours.
std::vector<bool> blade_pixels(const art::image &img)
{
    static const art::palette colours(
        art::text_source((repo_root / "tools/images/data/hero.txt").string()).section("palette"));
    const auto &steel = colours.ramp("steel");
    std::vector<bool> out;
    for (const art::rgba p : img.px)
        out.push_back(std::find(steel.begin(), steel.end(), p) != steel.end());
    return out;
}

struct centre {
    double x = 0, y = 0;
};

// The mean position of the ink that is (blade true) or is not the blade.
centre centre_of(const art::image &img, const std::vector<bool> &blade, bool of_blade)
{
    centre c;
    int n = 0;
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x)
            if (img.at(x, y).a != 0 && blade[static_cast<std::size_t>(y * img.w + x)] == of_blade) {
                c.x += x;
                c.y += y;
                ++n;
            }
    return n == 0 ? centre{-1, -1} : centre{c.x / n, c.y / n};
}

// The sword is held out in front of him on the ground and all through the
// jump, so it never swaps sides between two pictures; and the figure moves
// smoothly from one jump picture to the next (its centre at most 4 px away).
TEST(Layout, TheJumpKeepsTheSwordInFrontAndTheFigureSteady)
{
    for (const char *set : {"idle", "run", "crouch", "jump"}) {
        const auto found = std::find_if(character_sets.begin(), character_sets.end(),
                                        [&](const character_set &s) { return s.name == set; });
        ASSERT_NE(found, character_sets.end());
        for (const auto &f : files_of(*found)) {
            const art::image img = right(f);
            const auto blade = blade_pixels(img);
            ASSERT_GT(std::count(blade.begin(), blade.end(), true), 10) << f << " shows no blade";
            EXPECT_GT(centre_of(img, blade, true).x, centre_of(img, blade, false).x + 4)
                << f << ": the blade is behind him";
        }
    }
    centre before;
    for (int i = 0; i < 7; ++i) {
        const art::image img = right("jump" + std::to_string(i));
        const std::vector<bool> none(img.px.size(), false);
        const centre now = centre_of(img, none, false);
        if (i > 0) {
            EXPECT_LE(std::hypot(now.x - before.x, now.y - before.y), 4.0)
                << "jump" << i - 1 << " to jump" << i;
        }
        before = now;
    }
}

TEST(Layout, ProjectileIsFramedAndPointsRight)
{
    for (const auto &f : {"projectile0", "projectile1"}) {
        const art::image img = right(f);
        EXPECT_LE(img.w, 40);
        EXPECT_LE(img.h, 24);
        const ink_bounds b = ink_box(img);
        ASSERT_FALSE(b.empty()) << f;
        EXPECT_GT(b.x0, 0) << f;
        EXPECT_GT(b.y0, 0) << f;
        EXPECT_LT(b.x1, img.w - 1) << f;
        EXPECT_LT(b.y1, img.h - 1) << f;
        // the solid head leads, the faint trail follows
        double sx = 0;
        int n = 0;
        for (int y = 0; y < img.h; ++y)
            for (int x = 0; x < img.w; ++x)
                if (img.at(x, y).a == 255) {
                    sx += x;
                    ++n;
                }
        ASSERT_GT(n, 0);
        EXPECT_GT(sx / n, img.w / 2.0) << f;
        EXPECT_LT(img.at(b.x0, (b.y0 + b.y1) / 2).a + 0, 255) << f << " trail should fade";
    }
}

// ------------------------------------------------------------ fonts, sparkles, blocks

TEST(Fonts, EveryCellHoldsADistinctGlyphInsideAClearBand)
{
    struct FontCase {
        const char *file;
        const char *dimmer_than;
        bool gold;
    };
    const FontCase cases[] = {{"gold0", nullptr, true},
                              {"gold1", "gold0", true},
                              {"purple0", nullptr, false},
                              {"purple1", "purple0", false}};
    std::vector<std::vector<bool>> shapes_of_first;
    for (const auto &c : cases) {
        const art::image img = load(std::string("images/font-") + c.file + ".png");
        std::vector<std::vector<bool>> shapes;
        double r = 0, b = 0;
        for (int cell = 0; cell < 36; ++cell) {
            std::vector<bool> shape;
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x) {
                    const art::rgba p = img.at(cell * 16 + x, y);
                    shape.push_back(p.a != 0);
                    // two clear rows above and below, so that stacked lines never touch
                    if (x == 0 || y <= 1 || x == 15 || y >= 14) {
                        EXPECT_EQ(p.a, 0)
                            << c.file << " cell " << cell << " ink on its border at " << x << "," << y;
                    }
                    if (p.a) {
                        r += p.r;
                        b += p.b;
                    }
                }
            EXPECT_GT(std::count(shape.begin(), shape.end(), true), 30) << c.file << " cell " << cell;
            shapes.push_back(shape);
        }
        EXPECT_EQ(std::set(shapes.begin(), shapes.end()).size(), 36u)
            << c.file << " has two identical glyphs";
        if (shapes_of_first.empty())
            shapes_of_first = shapes;
        else
            EXPECT_EQ(shapes, shapes_of_first) << c.file << " letters differ in shape from gold0";
        EXPECT_EQ(c.gold, r > b) << c.file << " has the wrong colour";
    }
    auto mean_ink = [](const art::image &img) {
        double s = 0;
        int n = 0;
        for (auto p : img.px)
            if (p.a == 255) {
                s += luma(p);
                ++n;
            }
        return s / n;
    };
    for (const auto &c : cases) {
        if (c.dimmer_than) {
            EXPECT_LT(mean_ink(load(std::string("images/font-") + c.file + ".png")),
                      mean_ink(load(std::string("images/font-") + c.dimmer_than + ".png")) - 10)
                << c.file;
        }
    }
}

// The menu's selected line (gold0) must stand out at a glance from the lines
// around it (gold1): much brighter, ringed with a bright rim where the others
// have a dark edge, and the others a cooler, greyer gold.
TEST(Fonts, TheSelectedGoldStandsOutFromTheOther)
{
    struct sheet_look {
        double ink = 0, rim = 0, blue_per_red = 0;
    };
    const auto look = [](const art::image &img) {
        double ink = 0, rim = 0, r = 0, b = 0;
        int n_ink = 0, n_rim = 0;
        for (int y = 0; y < img.h; ++y)
            for (int x = 0; x < img.w; ++x) {
                const art::rgba p = img.at(x, y);
                if (p.a != 255)
                    continue;
                ink += luma(p);
                r += p.r;
                b += p.b;
                ++n_ink;
                if (img.get(x - 1, y).a == 0 || img.get(x + 1, y).a == 0 || img.get(x, y - 1).a == 0 ||
                    img.get(x, y + 1).a == 0) {
                    rim += luma(p);
                    ++n_rim;
                }
            }
        return sheet_look{ink / n_ink, rim / n_rim, b / r};
    };
    const sheet_look selected = look(load("images/font-gold0.png")),
                     other = look(load("images/font-gold1.png"));
    EXPECT_GT(selected.ink, other.ink + 50);
    EXPECT_GT(selected.rim, other.rim + 60);
    EXPECT_GT(other.blue_per_red, selected.blue_per_red + 0.2);
}

TEST(Sparkles, FourDistinctTwinkles)
{
    const art::image img = load("images/sparkles.png");
    std::vector<art::image> cells;
    for (int i = 0; i < 4; ++i) {
        art::image c(8, 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                c.at(x, y) = img.at(x, i * 8 + y);
        const auto lit =
            std::count_if(c.px.begin(), c.px.end(), [](art::rgba p) { return p.a && luma(p) > 150; });
        EXPECT_GE(lit, 3) << "sparkle " << i;
        EXPECT_GT(std::count_if(c.px.begin(), c.px.end(), [](art::rgba p) { return p.a == 0; }), 32)
            << "sparkle " << i;
        for (const auto &other : cells)
            EXPECT_FALSE(other == c) << "sparkle " << i << " repeats";
        cells.push_back(c);
    }
}

TEST(Blocks, BoxHasALitTopFaceOverASolidFront)
{
    const art::image img = load("images/blocks/box.png");
    double top = 0, front = 0;
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x) {
            const art::rgba p = img.at(x, y);
            if (y >= 8) {
                EXPECT_EQ(p.a, 255) << "hole in the front face at " << x << "," << y;
                front += luma(p);
            } else if (y >= 1 && x >= 1 && x < img.w - 1) {
                top += luma(p);
            }
        }
    EXPECT_GT(top / (7 * (img.w - 2)), front / (32 * img.w) + 20);
    // it must stand out from the grey level background
    EXPECT_GT(std::abs(front / (32 * img.w) - 128.0), 15.0);
}

// ------------------------------------------------------------ backgrounds

TEST(Backgrounds, LeaveCalmRowsForTheText)
{
    struct Case {
        const char *file;
        int y0, y1;
        double max_luma, max_spread;
    };
    const Case cases[] = {
        {"images/title-bkgd.png", 432, 480, 60, 40},   // three gold menu lines
        {"images/menu-bkgd.png", 0, 16, 60, 10},       // the purple OPTIONS title
    };
    for (const auto &c : cases) {
        const art::image img = load(c.file);
        double lo = 255, hi = 0;
        for (auto p : img.px)
            EXPECT_EQ(p.a, 255) << c.file << " must be opaque";
        for (int y = c.y0; y < c.y1; ++y)
            for (int x = 0; x < img.w; ++x) {
                lo = std::min(lo, luma(img.at(x, y)));
                hi = std::max(hi, luma(img.at(x, y)));
            }
        EXPECT_LE(hi, c.max_luma) << c.file;
        EXPECT_LE(hi - lo, c.max_spread) << c.file;
    }
    EXPECT_FALSE(load("images/title-bkgd.png") == load("images/menu-bkgd.png"));
}

TEST(Backgrounds, TitleShowsABrightLogoUpTop)
{
    const art::image img = load("images/title-bkgd.png");
    int bright_top = 0, bright_low = 0;
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x) {
            const art::rgba p = img.at(x, y);
            // gold and orange logo pixels (stars and moon are paler)
            if (luma(p) > 120 && p.r > p.b + 100 && p.g > p.b + 30) {
                if (y < 140)
                    ++bright_top;
                else
                    ++bright_low;
            }
        }
    EXPECT_GT(bright_top, 3000);
    EXPECT_LT(bright_low, bright_top / 3);
}

// The colour the game's 16-bit (5-6-5) screen shows for p: red and blue cut
// to 5 bits, green to 6, each widened back by repeating its top bits.
art::rgba on_16bit_screen(art::rgba p)
{
    const auto keep = [](int v, int bits) {
        const int k = v >> (8 - bits);
        return static_cast<std::uint8_t>((k << (8 - bits)) | (k >> (2 * bits - 8)));
    };
    return {keep(p.r, 5), keep(p.g, 6), keep(p.b, 5), p.a};
}

// The backgrounds are stored as the 16-bit screen shows them, and where the
// title's night sky and the moon's halo shade smoothly they are dithered: on
// that screen a smooth gradient left to itself breaks into bands and rings,
// runs of identical pixels that end in a visible step. Dithered, few
// neighbours along a row are identical.
TEST(Backgrounds, AreDitheredForTheSixteenBitScreen)
{
    for (const char *file : {"images/title-bkgd.png", "images/menu-bkgd.png"}) {
        const art::image img = load(file);
        const auto off_screen = std::count_if(img.px.begin(), img.px.end(),
                                              [](art::rgba p) { return !(on_16bit_screen(p) == p); });
        EXPECT_EQ(off_screen, 0) << file << " has colours the 16-bit screen cannot show";
    }
    struct smooth_area {
        const char *what;
        double cx, cy, r0, r1;   // a ring, or a rectangle when r1 is 0
        int x0, y0, x1, y1;
    };
    constexpr double moon_x = 540, moon_y = 178, moon_r = 26;
    constexpr smooth_area areas[] = {
        {"the moon's halo", moon_x, moon_y, moon_r + 2, 2.2 * moon_r - 2, 0, 0, 640, 480},
        {"the sky", 0, 0, 0, 0, 0, 130, 400, 230},
    };
    const art::image title = load("images/title-bkgd.png");
    for (const auto &a : areas) {
        int pairs = 0, same = 0;
        for (int y = a.y0; y < a.y1; ++y)
            for (int x = a.x0; x + 1 < a.x1; ++x) {
                const double d = std::hypot(x + 0.5 - a.cx, y + 0.5 - a.cy);
                if (a.r1 > 0 && (d < a.r0 || d > a.r1))
                    continue;
                ++pairs;
                same += on_16bit_screen(title.at(x, y)) == on_16bit_screen(title.at(x + 1, y)) ? 1 : 0;
            }
        ASSERT_GT(pairs, 1000) << a.what;
        EXPECT_LT(same, pairs * 35 / 100) << a.what << " shows bands on the 16-bit screen";
    }
}

// The hero on the title is drawn with the same pixels as the logo, the moon
// and the scene: his left-facing idle picture appears there whole, unscaled,
// as the 16-bit screen shows both.
TEST(Backgrounds, TitleShowsTheHeroAtTheScenesPixelSize)
{
    const art::image title = load("images/title-bkgd.png"), hero = load("images/left/idle0.png");
    const auto hero_at = [&](int x0, int y0) {
        for (int y = 0; y < hero.h; ++y)
            for (int x = 0; x < hero.w; ++x)
                if (hero.at(x, y).a == 255 && !(on_16bit_screen(hero.at(x, y)) == title.at(x0 + x, y0 + y)))
                    return false;
        return true;
    };
    int found = 0;
    for (int y = 0; y + hero.h <= title.h; ++y)
        for (int x = 0; x + hero.w <= title.w; ++x)
            found += hero_at(x, y) ? 1 : 0;
    EXPECT_EQ(found, 1);
}
