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

// The stand-ins' sizes: those of the real art where the tests rely on them,
// the backgrounds smaller; any other picture gets the default.
struct stand_in_size {
    const char *name;
    int w;
    int h;
};
constexpr std::array<stand_in_size, 9> stand_in_sizes = {{
    {"idle", 32, 64},
    {"run", 64, 64},
    {"crouch", 64, 64},
    {"jump", 64, 64},
    {"strike", 80, 64},
    {"charge", 44, 64},
    {"shot", 32, 16},
    {"title background", 200, 100},
    {"options background", 300, 120},
}};
constexpr stand_in_size default_size = {"", 32, 32};

constexpr bool names_a_picture_row(std::string_view name)
{
    return std::any_of(media_catalogue.begin(), media_catalogue.end(), [name](const media_entry &row) {
        return row.kind == media_kind::picture && name == row.name;
    });
}
static_assert(std::all_of(stand_in_sizes.begin(), stand_in_sizes.end(),
                          [](const stand_in_size &s) { return names_a_picture_row(s.name); }),
              "every stand-in size names a picture row of the media catalogue");

stand_in_size size_of(std::string_view name)
{
    const auto found = std::find_if(stand_in_sizes.begin(), stand_in_sizes.end(),
                                    [name](const stand_in_size &s) { return name == s.name; });
    return found == stand_in_sizes.end() ? default_size : *found;
}

bool is_font(const media_entry &row)
{
    return row.pictures[0] == img_font[0].data();
}

// A picture's name in the tests: "run right 3", "charge left", "block";
// a font sheet by its colour and shade, "gold-dim".
std::string picture_name(const media_entry &row, std::size_t set, int frame)
{
    if (is_font(row)) {
        return font_names[set][static_cast<std::size_t>(frame)];
    }
    std::string name = row.name;
    if (row.paths[1] != nullptr) {
        name += std::string(" ") + facing_names[set];
    }
    return row.frames > 0 ? name + " " + std::to_string(frame) : name;
}

// The stand-in of one picture of a row: tagged whole, or cell by cell for the
// font and sparkle sheets; the block's lifted top face gets a tag of its own,
// to show which block is drawn over which.
SDL_Surface *stand_in(const media_entry &row, std::size_t set, int frame)
{
    const std::string name = picture_name(row, set, frame);
    if (is_font(row)) {
        return font_sheet(name);
    }
    if (row.pictures[0] == &img_sparkles) {
        return sparkle_sheet();
    }
    if (row.pictures[0] == &img_blocks) {
        SDL_Surface *block = tagged(32, 40, name);
        const int top_face = next_tag++;
        fill(block, 0, 0, 32, 8, top_face);
        names_by_tag()[top_face] = "block top";
        return block;
    }
    const stand_in_size size = size_of(row.name);
    return tagged(size.w, size.h, name);
}

void install_pictures()
{
    for (const media_entry &row : media_catalogue) {
        if (row.kind != media_kind::picture) {
            continue;
        }
        for (int frame = 0; frame < std::max(row.frames, 1); ++frame) {
            for (std::size_t set = 0; set < row.paths.size() && row.paths[set] != nullptr; ++set) {
                row.pictures[set][frame] = stand_in(row, set, frame);
            }
        }
    }
}

// Stand-ins for effects and tunes: only their addresses matter.
std::array<Mix_Chunk, media_file_count(media_kind::effect)> chunks{};
std::array<char, media_file_count(media_kind::tune)> tunes{};

void install_sounds()
{
    std::size_t effects = 0;
    std::size_t tune_count = 0;
    for (const media_entry &row : media_catalogue) {
        if (row.kind == media_kind::effect) {
            *row.effect = &chunks[effects++];
        } else if (row.kind == media_kind::tune) {
            *row.tune = reinterpret_cast<Mix_Music *>(&tunes[tune_count++]);
        }
    }
}

}   // namespace

void install()
{
    if (screen != nullptr) {
        return;   // one registry for the whole test run, like the game's
    }
    screen = SDL_SetVideoMode(screen_width, screen_height, screen_depth, 0);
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
    for (const media_entry &row : media_catalogue) {
        for (int frame = 0; row.kind == media_kind::picture && frame < std::max(row.frames, 1); ++frame) {
            for (std::size_t set = 0; set < row.paths.size() && row.paths[set] != nullptr; ++set) {
                if (row.pictures[set][frame] == picture) {
                    return picture_name(row, set, frame);
                }
            }
        }
    }
    return "?";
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
    if (chunk == nullptr) {
        return "(none)";
    }
    const auto row =
        std::find_if(media_catalogue.begin(), media_catalogue.end(), [chunk](const media_entry &r) {
            return r.kind == media_kind::effect && *r.effect == chunk;
        });
    return row == media_catalogue.end() ? "?" : row->name;
}

std::string name_of(const Mix_Music *tune)
{
    if (tune == nullptr) {
        return "(none)";
    }
    const auto row =
        std::find_if(media_catalogue.begin(), media_catalogue.end(),
                     [tune](const media_entry &r) { return r.kind == media_kind::tune && *r.tune == tune; });
    return row == media_catalogue.end() ? "?" : row->name;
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
