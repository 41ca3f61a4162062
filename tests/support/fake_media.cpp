#include "fake_media.h"

#include "game.h"

#include <algorithm>
#include <array>
#include <map>
#include <string_view>
#include <vector>

namespace fake_media {
namespace {

constexpr std::string_view glyphs = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr int glyph_size = 16;
constexpr int sparkle_size = 8;
constexpr std::array<const char *, facings> facing_names = {"right", "left"};
constexpr std::array<std::array<const char *, 2>, 2> font_names = {
    {{"gold-bright", "gold-dim"}, {"purple-bright", "purple-dim"}}};

// "idle right 2" when the picture is in the table, "" otherwise.
template <std::size_t frames>
std::string find_in(const facing_frames<frames> &table, const char *set, const SDL_Surface *picture)
{
    for (std::size_t facing = 0; facing < facings; ++facing) {
        for (std::size_t frame = 0; frame < frames; ++frame) {
            if (table[facing][frame] == picture) {
                return std::string(set) + " " + facing_names[facing] + " " + std::to_string(frame);
            }
        }
    }
    return "";
}

// The registry's pictures that are not in a character table.
std::string single_picture_name(const SDL_Surface *picture)
{
    const std::pair<const SDL_Surface *, const char *> singles[] = {
        {img_strike_charge[facing_right], "charge right"},
        {img_strike_charge[facing_left], "charge left"},
        {img_blocks, "block"},
        {img_sparkles, "sparkles"},
        {img_title_bkgd, "title background"},
        {img_menu_bkgd, "options background"},
    };
    for (const auto &[handle, name] : singles) {
        if (handle == picture) {
            return name;
        }
    }
    for (std::size_t colour = 0; colour < img_font.size(); ++colour) {
        for (std::size_t shade = 0; shade < img_font[colour].size(); ++shade) {
            if (img_font[colour][shade] == picture) {
                return font_names[colour][shade];
            }
        }
    }
    return "?";
}

// A tag is an id packed into the red and green bits of a colour that the
// 565 screen keeps exactly; full blue marks it as a tag.
constexpr Uint32 tag_blue = 31;

Uint32 tag_rgb(int id)
{
    const auto r = static_cast<Uint32>(id & 31) << 3;
    const auto g = static_cast<Uint32>((id >> 5) & 63) << 2;
    return 0xff000000u | (r << 16) | (g << 8) | (tag_blue << 3);
}

std::map<int, std::string> &names_by_tag()
{
    static std::map<int, std::string> names;
    return names;
}

int next_tag = 1;

SDL_Surface *blank(int w, int h)
{
    return SDL_CreateRGBSurface(SDL_SWSURFACE | SDL_SRCALPHA, w, h, 32, 0x00ff0000, 0x0000ff00, 0x000000ff,
                                0xff000000);
}

void fill(SDL_Surface *picture, int x, int y, int w, int h, int tag)
{
    SDL_Rect area{static_cast<Sint16>(x), static_cast<Sint16>(y), static_cast<Uint16>(w),
                  static_cast<Uint16>(h)};
    SDL_FillRect(picture, &area, tag_rgb(tag));
}

SDL_Surface *tagged(int w, int h, const std::string &name)
{
    SDL_Surface *picture = blank(w, h);
    const int tag = next_tag++;
    fill(picture, 0, 0, w, h, tag);
    names_by_tag()[tag] = name;
    return picture;
}

template <std::size_t frames>
void make_set(facing_frames<frames> &table, std::string_view set, int w, int h)
{
    for (std::size_t f = 0; f < frames; ++f) {
        table[0][f] = tagged(w, h, std::string(set) + " right " + std::to_string(f));
        table[1][f] = tagged(w, h, std::string(set) + " left " + std::to_string(f));
    }
}

// A font sheet whose every glyph cell carries its own tag.
SDL_Surface *font_sheet(const std::string &name)
{
    SDL_Surface *sheet = blank(glyph_size * static_cast<int>(glyphs.size()), glyph_size);
    for (std::size_t cell = 0; cell < glyphs.size(); ++cell) {
        const int tag = next_tag++;
        fill(sheet, glyph_size * static_cast<int>(cell), 0, glyph_size, glyph_size, tag);
        names_by_tag()[tag] = name + " " + glyphs[cell];
    }
    return sheet;
}

SDL_Surface *sparkle_sheet()
{
    SDL_Surface *sheet = blank(8, 32);
    for (int picture = 0; picture < 4; ++picture) {
        const int tag = next_tag++;
        fill(sheet, 0, sparkle_size * picture, sparkle_size, sparkle_size, tag);
        names_by_tag()[tag] = "sparkle " + std::to_string(picture);
    }
    return sheet;
}

// Stand-ins for effects and tunes: only their addresses matter.
std::array<Mix_Chunk, 8> chunks{};
std::array<char, 2> tunes{};

Mix_Chunk *effect(std::size_t i)
{
    return &chunks[i];
}

Mix_Music *tune(std::size_t i)
{
    return reinterpret_cast<Mix_Music *>(&tunes[i]);
}

void install_pictures()
{
    make_set(img_idle, "idle", 32, 64);
    make_set(img_run, "run", 64, 64);
    make_set(img_crouch, "crouch", 64, 64);
    make_set(img_jump, "jump", 64, 64);
    make_set(img_strike, "strike", 80, 64);
    img_strike_charge[0] = tagged(44, 64, "charge right");
    img_strike_charge[1] = tagged(44, 64, "charge left");
    make_set(img_projectile, "shot", 32, 16);
    img_sparkles = sparkle_sheet();
    img_blocks = tagged(32, 40, "block");
    // The lifted top face gets a tag of its own, to show which block is drawn over which.
    const int top_face = next_tag++;
    fill(img_blocks, 0, 0, 32, 8, top_face);
    names_by_tag()[top_face] = "block top";
    img_title_bkgd = tagged(200, 100, "title background");
    img_menu_bkgd = tagged(300, 120, "options background");
    img_font[0][0] = font_sheet("gold-bright");
    img_font[0][1] = font_sheet("gold-dim");
    img_font[1][0] = font_sheet("purple-bright");
    img_font[1][1] = font_sheet("purple-dim");
}

void install_sounds()
{
    snd_jump = effect(0);
    snd_superjump = effect(1);
    snd_thwack = effect(2);
    snd_thud = effect(3);
    snd_duck = effect(4);
    snd_charge = effect(5);
    snd_gong = effect(6);
    snd_menuitem = effect(7);
    mus_title = tune(0);
    mus_game = tune(1);
}

}   // namespace

void install()
{
    if (screen != nullptr) {
        return;   // one registry for the whole test run, like the game's
    }
    screen = SDL_SetVideoMode(640, 480, 16, 0);
    color_grey = SDL_MapRGB(screen->format, 128, 128, 128);
    color_black = SDL_MapRGB(screen->format, 0, 0, 0);
    install_pictures();
    install_sounds();
}

std::string name_of(const SDL_Surface *picture)
{
    if (picture == nullptr) {
        return "(none)";
    }
    for (const std::string &name :
         {find_in(img_idle, "idle", picture), find_in(img_run, "run", picture),
          find_in(img_crouch, "crouch", picture), find_in(img_jump, "jump", picture),
          find_in(img_strike, "strike", picture), find_in(img_projectile, "shot", picture)}) {
        if (!name.empty()) {
            return name;
        }
    }
    return single_picture_name(picture);
}

drawn piece_of(const SDL_Surface *picture, const SDL_Rect *source)
{
    const std::string name = name_of(picture);
    const bool font_sheet = std::any_of(img_font.begin(), img_font.end(), [picture](const auto &shades) {
        return std::find(shades.begin(), shades.end(), picture) != shades.end();
    });
    if (font_sheet && source != nullptr) {
        return {name, glyphs[static_cast<std::size_t>(source->x / glyph_size)]};
    }
    if (picture == img_sparkles && source != nullptr) {
        return {"sparkle " + std::to_string(source->y / sparkle_size), '\0'};
    }
    return {name, '\0'};
}

// Effects and tunes are named by the registry entry that holds them, so the
// names hold for the real media as well as for the stand-ins.
std::string name_of(const Mix_Chunk *chunk)
{
    const std::pair<const Mix_Chunk *, const char *> effects[] = {
        {snd_jump, "jump"}, {snd_superjump, "superjump"}, {snd_thwack, "thwack"}, {snd_thud, "thud"},
        {snd_duck, "duck"}, {snd_charge, "charge"},       {snd_gong, "gong"},     {snd_menuitem, "menuitem"},
    };
    if (chunk == nullptr) {
        return "(none)";
    }
    for (const auto &[handle, name] : effects) {
        if (handle == chunk) {
            return name;
        }
    }
    return "?";
}

std::string name_of(const Mix_Music *tune)
{
    if (tune == nullptr) {
        return "(none)";
    }
    return tune == mus_title ? "title" : tune == mus_game ? "game" : "?";
}

std::string drawn_at(int x, int y)
{
    if (x < 0 || y < 0 || x >= screen->w || y >= screen->h) {
        return "";
    }
    const auto *row = static_cast<const Uint8 *>(screen->pixels) + y * screen->pitch;
    const Uint16 pixel = reinterpret_cast<const Uint16 *>(row)[x];
    if ((pixel & 31u) != tag_blue) {
        return "";
    }
    const int tag = (pixel >> 11) | (((pixel >> 5) & 63) << 5);
    const auto found = names_by_tag().find(tag);
    return found == names_by_tag().end() ? "?" : found->second;
}

}   // namespace fake_media
