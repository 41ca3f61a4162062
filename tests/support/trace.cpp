/*
 * Records what is drawn on the screen, and the actions noted beside it, as lines of text that end
 * at each pause. Everything collects in one shared record, which start resets and stop empties;
 * outside that span the note functions do nothing. Blits in a row gather in a pending group, and
 * it is flushed before another kind of item is added, so a line keeps the drawing order.
 */
#include "trace.h"

#include "fake_media.h"
#include "game.h"

#include <array>
#include <cstdio>
#include <map>
#include <optional>

namespace trace {
namespace {

// From this many blits in a row a picture counts as tiling, which may be shortened when it
// repeats; shorter runs keep their positions.
constexpr std::size_t tiled_run = 8;
constexpr int glyph_width = 16;

// Consecutive blits of one picture, or consecutive glyphs of one line of text.
struct group {
    std::string name;
    bool text = false;
    std::string content;   // positions, or the line's characters
    std::size_t count = 0;
    int x = 0;           // the last glyph's x, to place the next one
    int y = 0;           // the line's y
    std::string start;   // the line's first position
};

// Items make up the line being built, and lines are the finished ones. The background is empty
// until the first fill, so that fill counts as a new screen.
struct record {
    bool on = false;
    std::string unit;
    Uint32 number = 0;
    std::vector<std::string> lines;
    std::vector<std::string> items;
    std::optional<group> pending;
    std::optional<Uint32> background;
    std::map<std::string, std::string> last_tiles;
};

record current;

std::string position(int x, int y)
{
    return std::to_string(x) + "," + std::to_string(y);
}

// A long run with the same positions in the same order as the last long run of that picture
// becomes, for eight blits, "NAME x8 as before". A different run is written in full and is the one
// compared with next time.
std::string tiles_item(const group &g)
{
    const std::string full = g.name + " at " + g.content;
    if (g.count < tiled_run) {
        return full;
    }
    std::string &last = current.last_tiles[g.name];
    if (last == full) {
        return g.name + " x" + std::to_string(g.count) + " as before";
    }
    last = full;
    return full;
}

void flush_group()
{
    if (!current.pending) {
        return;
    }
    const group &g = *current.pending;
    current.items.push_back(g.text ? g.name + " \"" + g.content + "\" at " + g.start : tiles_item(g));
    current.pending.reset();
}

// A glyph belongs to the line when it comes from the same sheet, at the same height, a whole
// number of glyph widths further right. Requiring x > g.x also keeps the count of spaces in
// add_glyph from going below zero.
bool extends_line(const group &g, const std::string &sheet, int x, int y)
{
    return g.text && g.name == sheet && g.y == y && x > g.x && (x - g.x) % glyph_width == 0;
}

void add_glyph(const std::string &sheet, char glyph, int x, int y)
{
    if (current.pending && extends_line(*current.pending, sheet, x, y)) {
        group &g = *current.pending;
        // A gap becomes spaces: after a glyph at x 32, one at 80 is three widths on, so two spaces
        // go between them.
        g.content.append(static_cast<std::size_t>((x - g.x) / glyph_width - 1), ' ');
        g.content += glyph;
        g.x = x;
        return;
    }
    flush_group();
    current.pending = group{sheet, true, std::string(1, glyph), 1, x, y, position(x, y)};
}

void add_picture(const std::string &name, int x, int y)
{
    if (current.pending && !current.pending->text && current.pending->name == name) {
        current.pending->content += " " + position(x, y);
        ++current.pending->count;
        return;
    }
    flush_group();
    current.pending = group{name, false, position(x, y), 1, x, y, position(x, y)};
}

std::string colour_name(Uint32 colour)
{
    if (colour == color_grey) {
        return "grey";
    }
    if (colour == color_black) {
        return "black";
    }
    // The longest result is "#" and eight digits, which fits with its end mark.
    std::array<char, 16> hex{};
    std::snprintf(hex.data(), hex.size(), "#%04x", static_cast<unsigned>(colour));
    return hex.data();
}

void end_line(const std::string &name)
{
    // The group still pending belongs to this line, so it must become an item before the items are
    // joined.
    flush_group();
    std::string line = current.unit + " " + name + ":";
    for (std::size_t i = 0; i < current.items.size(); ++i) {
        line += (i == 0 ? " " : "; ") + current.items[i];
    }
    current.lines.push_back(line);
    current.items.clear();
}

}   // namespace

void start(const std::string &unit, Uint32 first)
{
    current = record{};
    current.on = true;
    current.unit = unit;
    current.number = first;
}

std::vector<std::string> stop()
{
    // Flushed before the test, since pending blits are not yet among the items. What was drawn
    // after the last pause then gets a line named "end".
    flush_group();
    if (!current.items.empty()) {
        end_line("end");
    }
    current.on = false;
    return std::move(current.lines);
}

void note_fill(const SDL_Surface *target, Uint32 colour)
{
    if (!current.on || target != screen) {
        return;
    }
    // A fill in the same colour keeps the remembered tiles, which lets a screen drawn again say
    // "as before".
    if (current.background != colour) {
        current.last_tiles.clear();   // a new screen: its tiles are written out again
        current.background = colour;
    }
    flush_group();
    current.items.push_back("fill " + colour_name(colour));
}

void note_blit(const SDL_Surface *picture, const SDL_Rect *source, const SDL_Surface *target, int x, int y)
{
    if (!current.on || target != screen) {
        return;
    }
    const fake_media::drawn piece = fake_media::piece_of(picture, source);
    // A piece without a character is a picture; glyphs go to the text line instead.
    if (piece.glyph != '\0') {
        add_glyph(piece.name, piece.glyph, x, y);
    } else {
        add_picture(piece.name, x, y);
    }
}

void note(const std::string &action)
{
    if (!current.on) {
        return;
    }
    flush_group();
    current.items.push_back(action);
}

void note_pause(Uint32 ms)
{
    if (!current.on) {
        return;
    }
    // The pause is the last item of the line it closes, and what follows goes under the next
    // number.
    note("pause " + std::to_string(ms));
    end_line(std::to_string(current.number));
    ++current.number;
}

}   // namespace trace
