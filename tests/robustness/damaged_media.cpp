// Start-up and play with damaged media: each kind of damage to a picture,
// an effect or a tune, in a copy of the media tree. Start-up either ends with
// its one error message and status 1, or the game runs through every screen
// with what it has: a broken effect or tune is silent, a picture smaller than
// its layout draws only what it has. Each case runs in a child process of its
// own, since start-up belongs to the process.
#include "support/game_test.h"
#include "support/media_tree.h"
#include "support/session.h"
#include "support/silent_handles.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string pixels_of(const SDL_Surface *s)
{
    const auto *p = static_cast<const char *>(s->pixels);
    return {p, p + s->pitch * s->h};
}

Uint16 pixel(const std::string &shot, int x, int y)
{
    Uint16 value = 0;
    std::memcpy(&value, shot.data() + y * screen->pitch + 2 * x, sizeof value);
    return value;
}

// Bitmap text from every sheet: nothing may appear beyond the part of each
// glyph cell that the sheet really has (the line starts at x = 0, so a
// glyph's screen column is its column in the sheet).
std::string text_beyond_sheets()
{
    std::string found;
    for (const auto &colour : img_font) {
        for (SDL_Surface *sheet : colour) {
            SDL_FillRect(screen, nullptr, color_grey);
            const std::string blank = pixels_of(screen);
            draw_text(sheet, 0, 100, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");
            const std::string shot = pixels_of(screen);
            for (int y = 0; y < screen->h; ++y) {
                for (int x = 0; x < screen->w; ++x) {
                    const bool inside = x < sheet->w && y >= 100 && y < 100 + std::min(16, sheet->h);
                    if (!inside && pixel(shot, x, y) != pixel(blank, x, y)) {
                        return "text drawn at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
                    }
                }
            }
        }
    }
    return found;
}

// The same scene frame with twelve sparkles in the sky and without: they may
// differ only where a sparkle's cell overlaps the part of the sheet that exists.
std::string sparkles_beyond_sheet(int &differing)
{
    scene_state s;
    start_scene(s);
    scene_frame(s);
    std::array<sparkle_slot, sparkle_slots> twelve{};
    for (std::size_t i = 0; i < twelve.size(); ++i) {
        twelve[i] = {10, 40 + 48 * static_cast<int>(i), 100};
    }
    std::string shots[2];
    for (int with = 0; with < 2; ++with) {
        scene_state copy = s;
        sparkle = with != 0 ? twelve : std::array<sparkle_slot, sparkle_slots>{};
        std::srand(5);
        scene_frame(copy);
        shots[with] = pixels_of(screen);
    }
    differing = 0;
    for (int y = 0; y < screen->h; ++y) {
        for (int x = 0; x < screen->w; ++x) {
            if (pixel(shots[0], x, y) == pixel(shots[1], x, y)) {
                continue;
            }
            ++differing;
            bool inside = false;
            for (const sparkle_slot &spark : twelve) {
                const int dx = x - (spark.x - 4);
                const int dy = y - (spark.y - 4);
                inside = inside || (dx >= 0 && dx < std::min(8, img_sparkles->w) && dy >= 0 &&
                                    dy < std::min(8, img_sparkles->h));
            }
            if (!inside) {
                return "sparkle drawn at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
            }
        }
    }
    return "";
}

// The whole program on the tree: the menu to OPTIONS, the options screen, the
// menu to PLAY, a scene visit in which the hero runs, crouches to a super jump,
// charges and throws, and the menu to QUIT. Scene frame k ends with wait 3 + k.
constexpr const char *every_screen = R"(
play program
wait 0: tap down, tap return
wait 1: tap escape
wait 2: tap return
wait 3: press right
wait 43: release right, press down
wait 73: press x
wait 75: release down
wait 103: release x
wait 133: press z
wait 183: release z
wait 203: press left
wait 243: press escape
wait 244: tap up, tap escape
)";

// Plays the program through every screen on what start-up makes of the tree;
// with `look` set, then checks that text and sparkles stay within their sheets.
[[noreturn]] void play_in(const media_tree &tree, bool look = true)
{
    alarm(60);   // a hang ends the child, and the case fails
    std::filesystem::current_path(tree.root());
    const session::script script = session::parse(every_screen);
    session::player player(script);
    int menu_waits = 0;
    int scene_frames = 0;
    fake::on_delay = [&] {
        menu_waits += fake::delays.back() == 100 ? 1 : 0;
        scene_frames += fake::delays.back() == frame_period_ms ? 1 : 0;
        player.next();
    };
    player.start();
    const int status = fake::run_program();
    fake::on_delay = nullptr;

    int differing = 1;
    const std::string text = look ? text_beyond_sheets() : "";
    const std::string sparks = look ? sparkles_beyond_sheet(differing) : "";
    const std::string silent = silent_handles();
    std::fprintf(stderr, "ran: status %d, %d menu waits, %d scene frames, silent [%s], %s, %s\n", status,
                 menu_waits, scene_frames, silent.c_str(), text.empty() ? "text clipped" : text.c_str(),
                 sparks.empty() ? "sparkles clipped" : sparks.c_str());
    SDL_Quit();   // as the game's exit handler does: no audio thread outlives the library
    std::exit(differing > 0 ? 0 : 2);
}

std::string ran(const std::string &silent)
{
    return "^ran: status 0, 4 menu waits, 241 scene frames, silent \\[" + silent +
           "\\], text clipped, sparkles clipped\n$";
}

// The game's one message, and nothing from the libraries before it.
std::string refused(const std::string &path, const std::string &why)
{
    return "^Error: Can't load " + path + ":\n" + why + "\n$";
}

class DamagedMedia : public ::testing::Test {
protected:
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "fast");   // a single-threaded parent: fork alone is safe
    }
};

TEST_F(DamagedMedia, TheWholeTreeRunsEveryScreenWithEverySound)
{
    media_tree tree;
    EXPECT_EXIT(play_in(tree), ::testing::ExitedWithCode(0), ran(""));
}

using damage_fn = std::function<void(const media_tree &, const std::string &)>;

struct picture_damage {
    const char *what;
    const char *path;
    damage_fn damage;
    std::string outcome;   // a regular expression for the child's stderr
    int status;
};

void PrintTo(const picture_damage &c, std::ostream *os)
{
    *os << c.what << ": " << c.path;
}

damage_fn cut_to(std::size_t keep)
{
    return [keep](const media_tree &t, const std::string &p) { t.write(p, t.bytes(p).substr(0, keep)); };
}
damage_fn cut_by(std::size_t drop)
{
    return [drop](const media_tree &t, const std::string &p) {
        const std::string b = t.bytes(p);
        t.write(p, b.substr(0, b.size() - drop));
    };
}
damage_fn halve()
{
    return [](const media_tree &t, const std::string &p) {
        const std::string b = t.bytes(p);
        t.write(p, b.substr(0, b.size() / 2));
    };
}
damage_fn crop(int w, int h)
{
    return [w, h](const media_tree &t, const std::string &p) { ASSERT_TRUE(t.crop_png(p, w, h)) << p; };
}

const std::string not_png = "Not a PNG picture";
const std::string cut_short = "Picture cut short";

const std::vector<picture_damage> picture_damages = {
    {"empty", "images/sparkles.png", cut_to(0), refused("images/sparkles.png", not_png), 1},
    {"signature only", "images/font-gold0.png", cut_to(8), refused("images/font-gold0.png", cut_short), 1},
    {"header cut", "images/left/idle2.png", cut_to(20), refused("images/left/idle2.png", cut_short), 1},
    {"half the data", "images/right/run3.png", halve(), refused("images/right/run3.png", cut_short), 1},
    {"last data bytes gone", "images/title-bkgd.png", cut_by(20), refused("images/title-bkgd.png", cut_short),
     1},
    {"a flipped data byte", "images/blocks/box.png",
     [](const media_tree &t, const std::string &p) {
         std::string b = t.bytes(p);
         b[b.size() / 2] = static_cast<char>(b[b.size() / 2] ^ 0x5a);
         t.write(p, b);
     },
     refused("images/blocks/box.png", "Picture damaged"), 1},
    {"a sound file", "images/menu-bkgd.png",
     [](const media_tree &t, const std::string &p) { t.write(p, t.bytes("sounds/thud.wav")); },
     refused("images/menu-bkgd.png", not_png), 1},
    // Readable pictures, damaged or not as they are.
    {"end marker gone", "images/title-bkgd.png", cut_by(12), ran(""), 0},
    {"font with one glyph", "images/font-gold0.png", crop(16, 16), ran(""), 0},
    {"dim font, top rows only", "images/font-gold1.png", crop(576, 5), ran(""), 0},
    {"font up to the letter J", "images/font-purple0.png", crop(16 * 20 - 7, 16), ran(""), 0},
    {"one sparkle", "images/sparkles.png", crop(8, 8), ran(""), 0},
    {"a corner of a sparkle", "images/sparkles.png", crop(5, 3), ran(""), 0},
    {"a one-pixel block", "images/blocks/box.png", crop(1, 1), ran(""), 0},
    {"a one-pixel charge flash", "images/right/strike-charge.png", crop(1, 1), ran(""), 0},
    {"a one-pixel projectile", "images/right/projectile0.png", crop(1, 1), ran(""), 0},
};

// A test's name from a case's words: letters and digits kept, the rest '_'.
std::string case_name(std::string words)
{
    for (char &c : words) {
        c = std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
    }
    return words;
}

class PictureDamage : public ::testing::TestWithParam<picture_damage> {
protected:
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "fast");
    }
};

TEST_P(PictureDamage, IsRefusedOrDrawnWithinTheSheet)
{
    const picture_damage &c = GetParam();
    media_tree tree;
    c.damage(tree, c.path);
    EXPECT_EXIT(play_in(tree), ::testing::ExitedWithCode(c.status), c.outcome) << c.what << ": " << c.path;
}

INSTANTIATE_TEST_SUITE_P(EachKind, PictureDamage, ::testing::ValuesIn(picture_damages),
                         [](const ::testing::TestParamInfo<picture_damage> &info) {
                             return case_name(std::string(info.param.what) + " " + info.param.path);
                         });

// Every effect and tune, missing, empty, garbage or cut short, silences
// itself and nothing else. (A missing jump, a garbage gong and a missing
// title tune are covered by the start-up tests.)
struct sound_damage {
    std::string what;
    std::string path;
    std::string name;   // the catalogue row's name, which the silent-handle report gives
    damage_fn damage;
};

void PrintTo(const sound_damage &c, std::ostream *os)
{
    *os << c.what << " " << c.path;
}

std::vector<sound_damage> sound_damages()
{
    const std::pair<const char *, damage_fn> damages[] = {
        {"missing", [](const media_tree &t, const std::string &p) { t.remove(p); }},
        {"empty", cut_to(0)},
        {"garbage", [](const media_tree &t, const std::string &p) { t.write(p, std::string(5000, '\x5a')); }},
        {"cut short", halve()},
    };
    const std::set<std::pair<std::string, std::string>> covered = {
        {"missing", "jump"}, {"garbage", "gong"}, {"missing", "title"}};
    std::vector<sound_damage> cases;
    for (const media_entry &row : media_catalogue) {
        if (row.kind == media_kind::picture) {
            continue;
        }
        for (const auto &[damage, apply] : damages) {
            if (!covered.contains({damage, row.name})) {
                cases.push_back({damage, row.paths[0], row.name, apply});
            }
        }
    }
    return cases;
}

class SoundDamage : public ::testing::TestWithParam<sound_damage> {
protected:
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "fast");
    }
};

TEST_P(SoundDamage, IsSilentAndTheOthersPlay)
{
    const sound_damage &c = GetParam();
    media_tree tree;
    c.damage(tree, c.path);
    EXPECT_EXIT(play_in(tree, false), ::testing::ExitedWithCode(0), ran(c.name)) << c.what << " " << c.path;
}

INSTANTIATE_TEST_SUITE_P(EachBrokenSoundOrTune, SoundDamage, ::testing::ValuesIn(sound_damages()),
                         [](const ::testing::TestParamInfo<sound_damage> &info) {
                             return case_name(info.param.what + " " + info.param.path);
                         });

}   // namespace
