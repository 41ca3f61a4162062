#include "font.h"

#include <stdexcept>

namespace art {
namespace {

// How a ramp line reads: the shine on upper edges, the body colours from top
// to bottom, and last the outline.
struct font_ramp {
    std::vector<rgba> shades;   // [0] the shine, then the body top to bottom
    rgba outline;
};

font_ramp read_ramp(const text_source &font, const std::string &ramp_name)
{
    const auto words = font.section("ramps").words(ramp_name);
    font_ramp ramp;
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
        ramp.shades.push_back(parse_colour(words[i]));
    }
    ramp.outline = parse_colour(words.back());
    return ramp;
}

// One glyph with its top-left ink cell at (x, y): ink shaded by row, lit on
// its upper edges, and an outline on every pixel touching the ink.
void draw_glyph(image &strip, const std::vector<std::string> &rows, const font_ramp &ramp, int x, int y)
{
    const int height = static_cast<int>(rows.size());
    const int width = static_cast<int>(rows[0].size());
    const std::size_t body = ramp.shades.size() - 1;
    auto ink = [&](int gx, int gy) {
        return gy >= 0 && gy < height && gx >= 0 &&
               gx < static_cast<int>(rows[static_cast<std::size_t>(gy)].size()) &&
               rows[static_cast<std::size_t>(gy)][static_cast<std::size_t>(gx)] == 'X';
    };
    auto touches_ink = [&](int gx, int gy) {
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                if (ink(gx + dx, gy + dy)) {
                    return true;
                }
            }
        }
        return false;
    };
    for (int gy = -1; gy <= height; ++gy) {
        for (int gx = -1; gx <= width; ++gx) {
            if (ink(gx, gy)) {
                const bool lit = !ink(gx, gy - 1) || (!ink(gx - 1, gy) && gy < height / 2);
                const std::size_t shade =
                    1 + static_cast<std::size_t>(gy) * body / static_cast<std::size_t>(height);
                strip.set(x + gx, y + gy, lit ? ramp.shades[0] : ramp.shades[shade]);
            } else if (touches_ink(gx, gy)) {
                strip.set(x + gx, y + gy, ramp.outline);
            }
        }
    }
}

// The glyph as the strip draws it: only the rows the cell keeps, so that a
// clear band stays above and below every letter and lines of text never touch.
std::vector<std::string> strip_rows(const text_source &font, char c)
{
    const std::vector<std::string> all = glyph_rows(font, c);
    std::vector<std::string> kept;
    for (const std::string &row : font.section("cell").words("keep_rows")) {
        kept.push_back(all.at(static_cast<std::size_t>(std::stoi(row))));
    }
    return kept;
}

}   // namespace

std::vector<std::string> glyph_rows(const text_source &font, char c)
{
    return font.section(std::string("glyph ") + c).lines;
}

image render_font(const text_source &font, const std::string &ramp_name)
{
    const auto &cell = font.section("cell");
    const int cell_w = static_cast<int>(cell.num("size", 0));
    const int cell_h = static_cast<int>(cell.num("size", 1));
    const int ink_x = static_cast<int>(cell.num("ink_at", 0));
    const int ink_y = static_cast<int>(cell.num("ink_at", 1));
    const font_ramp ramp = read_ramp(font, ramp_name);
    const int cells = static_cast<int>(font_chars.size());
    image strip(cell_w * cells, cell_h);
    for (int i = 0; i < cells; ++i) {
        draw_glyph(strip, strip_rows(font, font_chars[static_cast<std::size_t>(i)]), ramp, i * cell_w + ink_x,
                   ink_y);
    }
    return strip;
}

void draw_text(image &dst, const image &strip, const std::string &text, int x, int y)
{
    const int cell = strip.h;
    for (const char c : text) {
        if (c != ' ') {
            const auto found = font_chars.find(c);
            if (found == std::string_view::npos) {
                throw std::runtime_error(std::string("no glyph for ") + c);
            }
            blit(dst, cropped(strip, static_cast<int>(found) * cell, 0, cell, strip.h), x, y);
        }
        x += cell;
    }
}

}   // namespace art
