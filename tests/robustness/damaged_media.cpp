// Start-up and play with damaged media: each kind of damage to a picture,
// an effect or a tune, in a copy of the media tree. Start-up either ends with
// its one error message and status 1, or the game runs through every screen
// with what it has: a broken effect or tune is silent, a picture smaller than
// its layout draws only what it has. Each case runs in a child process of its
// own, since start-up belongs to the process.
#include "support/media_tree.h"
#include "support/game_test.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <functional>
#include <set>

#if defined(__SANITIZE_ADDRESS__)
// SDL_mixer 1.2 keeps the file handle of a tune it cannot even start to read
// (an empty .mod): 64 bytes, once, inside the library. The suppression needs
// full stacks to see who allocated, which are slow: only the children that
// load an empty tune ask for them.
extern "C" const char *__lsan_default_suppressions() { return "leak:Mix_LoadMUS\n"; }
extern "C" const char *__lsan_default_options() { return "print_suppressions=0"; }
#endif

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

// The whole game on what start-up made of the tree: the menu to OPTIONS, the
// options screen, the menu to PLAY, a scene visit in which the hero runs,
// crouches to a super jump, charges and throws, and the menu to QUIT.
// With `look` set, it first checks that text and sparkles stay within their sheets.
[[noreturn]] void play_in(const media_tree &tree, bool look = true)
{
    alarm(60);   // a hang ends the child, and the case fails
    std::filesystem::current_path(tree.root());
    setup(0, nullptr);
    int differing = 1;
    const std::string text = look ? text_beyond_sheets() : "";
    const std::string sparks = look ? sparkles_beyond_sheet(differing) : "";

    const std::vector<std::pair<int, std::vector<std::pair<SDLKey, Uint8>>>> script = {
        {40, {{SDLK_RIGHT, SDL_KEYUP}, {SDLK_DOWN, SDL_KEYDOWN}}},
        {70, {{SDLK_x, SDL_KEYDOWN}}},     {72, {{SDLK_DOWN, SDL_KEYUP}}},
        {100, {{SDLK_x, SDL_KEYUP}}},      {130, {{SDLK_z, SDL_KEYDOWN}}},
        {180, {{SDLK_z, SDL_KEYUP}}},      {200, {{SDLK_LEFT, SDL_KEYDOWN}}},
        {240, {{SDLK_ESCAPE, SDL_KEYDOWN}}},
    };
    // The menu's first wait lets its choice take effect; whatever is queued
    // then goes to the next screen. The scene's waits follow the script.
    int waits = 0;
    bool in_scene = false;
    std::vector<std::pair<SDLKey, Uint8>> for_next_screen;
    fake::on_delay = [&] {
        ++waits;
        for (const auto &[key, type] : for_next_screen) {
            push_key(key, type);
        }
        for_next_screen.clear();
        for (const auto &[at, keys] : script) {
            if (in_scene && at == waits) {
                for (const auto &[key, type] : keys) {
                    push_key(key, type);
                }
            }
        }
    };
    press(SDLK_DOWN);
    press(SDLK_RETURN);
    for_next_screen = {{SDLK_ESCAPE, SDL_KEYDOWN}};   // the options screen's way out
    const int first = menuloop();
    optionsloop();
    press(SDLK_RETURN);
    const int second = menuloop();
    waits = 0;
    in_scene = true;
    press(SDLK_RIGHT);
    demoloop();
    in_scene = false;
    const int frames = waits;
    press(SDLK_UP);
    press(SDLK_ESCAPE);
    const int third = menuloop();

    const std::vector<std::pair<const char *, const void *>> handles = {
        {"jump", snd_jump},   {"superjump", snd_superjump}, {"thwack", snd_thwack}, {"thud", snd_thud},
        {"duck", snd_duck},   {"charge", snd_charge},       {"gong", snd_gong},     {"menuitem", snd_menuitem},
        {"title", mus_title}, {"game", mus_game}};
    std::string silent;
    for (const auto &[name, handle] : handles) {
        if (handle == nullptr) {
            silent += silent.empty() ? name : std::string(" ") + name;
        }
    }
    std::fprintf(stderr, "ran: choices %d %d %d, %d frames, silent [%s], %s, %s\n", first, second, third, frames,
                 silent.c_str(), text.empty() ? "text clipped" : text.c_str(),
                 sparks.empty() ? "sparkles clipped" : sparks.c_str());
    SDL_Quit();   // as the game's exit handler does: no audio thread outlives the library
    std::exit(differing > 0 ? 0 : 2);
}

std::string ran(const std::string &silent)
{
    return "^ran: choices 1 0 3, 241 frames, silent \\[" + silent + "\\], text clipped, sparkles clipped\n$";
}

// The game's one message; libpng may have said its own line just before it.
std::string refused(const std::string &path, const std::string &why)
{
    return "^(libpng error: [^\n]*\n)?Error: Can't load " + path + ":\n" + why + "\n$";
}

class DamagedMedia : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(DamagedMedia, TheWholeTreeRunsEveryScreenWithEverySound)
{
    media_tree tree;
    EXPECT_EXIT(play_in(tree), ::testing::ExitedWithCode(0), ran(""));
}

struct picture_damage {
    const char *what;
    const char *path;
    std::function<void(const media_tree &, const std::string &)> damage;
    std::string outcome;   // a regular expression for the child's stderr
    int status;
};

auto cut_to(std::size_t keep)
{
    return [keep](const media_tree &t, const std::string &p) { t.write(p, t.bytes(p).substr(0, keep)); };
}
auto cut_by(std::size_t drop)
{
    return [drop](const media_tree &t, const std::string &p) {
        const std::string b = t.bytes(p);
        t.write(p, b.substr(0, b.size() - drop));
    };
}
auto halve()
{
    return [](const media_tree &t, const std::string &p) {
        const std::string b = t.bytes(p);
        t.write(p, b.substr(0, b.size() / 2));
    };
}
auto crop(int w, int h)
{
    return [w, h](const media_tree &t, const std::string &p) { ASSERT_TRUE(t.crop_png(p, w, h)) << p; };
}

TEST_F(DamagedMedia, EachKindOfPictureDamageIsRefusedOrDrawnWithinTheSheet)
{
    const std::string bad_png = "Error reading the PNG file.";
    const picture_damage cases[] = {
        {"empty", "images/sparkles.png", cut_to(0), refused("images/sparkles.png", "Unsupported image format"), 1},
        {"signature only", "images/font-gold0.png", cut_to(8), refused("images/font-gold0.png", bad_png), 1},
        {"header cut", "images/left/idle2.png", cut_to(20), refused("images/left/idle2.png", bad_png), 1},
        {"half the data", "images/right/run3.png", halve(), refused("images/right/run3.png", bad_png), 1},
        {"last data bytes gone", "images/title-bkgd.png", cut_by(20), refused("images/title-bkgd.png", bad_png), 1},
        {"a flipped data byte", "images/blocks/box.png",
         [](const media_tree &t, const std::string &p) {
             std::string b = t.bytes(p);
             b[b.size() / 2] = static_cast<char>(b[b.size() / 2] ^ 0x5a);
             t.write(p, b);
         },
         refused("images/blocks/box.png", "[^\n]+"), 1},
        {"a sound file", "images/menu-bkgd.png",
         [](const media_tree &t, const std::string &p) { t.write(p, t.bytes("sounds/thud.wav")); },
         refused("images/menu-bkgd.png", "Unsupported image format"), 1},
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
    for (const picture_damage &c : cases) {
        media_tree tree;
        c.damage(tree, c.path);
        EXPECT_EXIT(play_in(tree), ::testing::ExitedWithCode(c.status), c.outcome) << c.what << ": " << c.path;
    }
}

// Every effect and tune, missing, empty, garbage or cut short, silences
// itself and nothing else. (A missing jump, a garbage gong and a missing
// title tune are covered by the start-up tests.)
TEST_F(DamagedMedia, EachBrokenSoundOrTuneIsSilentAndTheOthersPlay)
{
    const std::pair<const char *, const char *> sounds[] = {
        {"sounds/jump.wav", "jump"},       {"sounds/superjump.wav", "superjump"},
        {"sounds/thwack.wav", "thwack"},   {"sounds/thud.wav", "thud"},
        {"sounds/duck.wav", "duck"},       {"sounds/charge.wav", "charge"},
        {"sounds/gong.wav", "gong"},       {"sounds/menuitem.wav", "menuitem"},
        {"music/diplomatic-intro.mod", "title"}, {"music/obsessio.mod", "game"},
    };
    const std::pair<const char *, std::function<void(const media_tree &, const std::string &)>> damages[] = {
        {"missing", [](const media_tree &t, const std::string &p) { t.remove(p); }},
        {"empty", cut_to(0)},
        {"garbage", [](const media_tree &t, const std::string &p) { t.write(p, std::string(5000, '\x5a')); }},
        {"cut short", halve()},
    };
    const std::set<std::pair<std::string, std::string>> covered = {
        {"missing", "jump"}, {"garbage", "gong"}, {"missing", "title"}};
    for (const auto &[path, name] : sounds) {
        for (const auto &[damage, apply] : damages) {
            if (covered.contains({damage, name})) {
                continue;
            }
            media_tree tree;
            apply(tree, path);
            const bool empty_tune = std::string(damage) == "empty" && std::string(path).ends_with(".mod");
            const char *options = std::getenv("ASAN_OPTIONS");
            const std::string saved = options != nullptr ? options : "";
            if (empty_tune) {
                setenv("ASAN_OPTIONS", (saved + ":fast_unwind_on_malloc=0").c_str(), 1);
            }
            // A WAV cut short is refused by classic SDL and played as far as it
            // goes by SDL 1.2 on SDL2: either way only that sound may change.
            const bool cut_wav = std::string(damage) == "cut short" && std::string(path).ends_with(".wav");
            const std::string silent = cut_wav ? "(" + std::string(name) + ")?" : name;
            EXPECT_EXIT(play_in(tree, false), ::testing::ExitedWithCode(0), ran(silent)) << damage << " " << path;
            if (options != nullptr) {
                setenv("ASAN_OPTIONS", saved.c_str(), 1);
            } else {
                unsetenv("ASAN_OPTIONS");
            }
        }
    }
}

} // namespace
