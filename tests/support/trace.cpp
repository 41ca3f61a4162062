#include "trace.h"

#include "fake_media.h"
#include "game.h"

#include <array>
#include <cstdio>
#include <map>
#include <optional>

namespace trace {
namespace {

constexpr std::size_t tiled_run = 8;
constexpr int glyph_width = 16;

// Consecutive blits of one picture, or consecutive glyphs of one line of text.
struct group {
    std::string name;
    bool text = false;
    std::string content;   // positions, or the line's characters
    std::size_t count = 0;
    int x = 0;             // the last glyph's x, and the line's first position
    int y = 0;
    std::string start;
};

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

record now;

std::string position(int x, int y)
{
    return std::to_string(x) + "," + std::to_string(y);
}

std::string tiles_item(const group &g)
{
    const std::string full = g.name + " at " + g.content;
    if (g.count < tiled_run) {
        return full;
    }
    std::string &last = now.last_tiles[g.name];
    if (last == full) {
        return g.name + " x" + std::to_string(g.count) + " as before";
    }
    last = full;
    return full;
}

void flush_group()
{
    if (!now.pending) {
        return;
    }
    const group &g = *now.pending;
    now.items.push_back(g.text ? g.name + " \"" + g.content + "\" at " + g.start : tiles_item(g));
    now.pending.reset();
}

bool extends_line(const group &g, const std::string &sheet, int x, int y)
{
    return g.text && g.name == sheet && g.y == y && x > g.x && (x - g.x) % glyph_width == 0;
}

void add_glyph(const std::string &sheet, char glyph, int x, int y)
{
    if (now.pending && extends_line(*now.pending, sheet, x, y)) {
        group &g = *now.pending;
        g.content.append(static_cast<std::size_t>((x - g.x) / glyph_width - 1), ' ');
        g.content += glyph;
        g.x = x;
        return;
    }
    flush_group();
    now.pending = group{sheet, true, std::string(1, glyph), 1, x, y, position(x, y)};
}

void add_picture(const std::string &name, int x, int y)
{
    if (now.pending && !now.pending->text && now.pending->name == name) {
        now.pending->content += " " + position(x, y);
        ++now.pending->count;
        return;
    }
    flush_group();
    now.pending = group{name, false, position(x, y), 1, x, y, position(x, y)};
}

std::string colour_name(Uint32 colour)
{
    if (colour == color_grey) {
        return "grey";
    }
    if (colour == color_black) {
        return "black";
    }
    std::array<char, 16> hex{};
    std::snprintf(hex.data(), hex.size(), "#%04x", static_cast<unsigned>(colour));
    return hex.data();
}

void end_line(const std::string &name)
{
    flush_group();
    std::string line = now.unit + " " + name + ":";
    for (std::size_t i = 0; i < now.items.size(); ++i) {
        line += (i == 0 ? " " : "; ") + now.items[i];
    }
    now.lines.push_back(line);
    now.items.clear();
}

} // namespace

void start(const std::string &unit, Uint32 first)
{
    now = record{};
    now.on = true;
    now.unit = unit;
    now.number = first;
}

std::vector<std::string> stop()
{
    flush_group();
    if (!now.items.empty()) {
        end_line("end");
    }
    now.on = false;
    return std::move(now.lines);
}

void note_fill(const SDL_Surface *target, Uint32 colour)
{
    if (!now.on || target != screen) {
        return;
    }
    if (now.background != colour) {
        now.last_tiles.clear();   // a new screen: its tiles are written out again
        now.background = colour;
    }
    flush_group();
    now.items.push_back("fill " + colour_name(colour));
}

void note_blit(const SDL_Surface *picture, const SDL_Rect *source, const SDL_Surface *target, int x, int y)
{
    if (!now.on || target != screen) {
        return;
    }
    const fake_media::drawn piece = fake_media::piece_of(picture, source);
    if (piece.glyph != '\0') {
        add_glyph(piece.name, piece.glyph, x, y);
    } else {
        add_picture(piece.name, x, y);
    }
}

void note(const std::string &action)
{
    if (!now.on) {
        return;
    }
    flush_group();
    now.items.push_back(action);
}

void note_pause(Uint32 ms)
{
    if (!now.on) {
        return;
    }
    note("pause " + std::to_string(ms));
    end_line(std::to_string(now.number));
    ++now.number;
}

} // namespace trace
