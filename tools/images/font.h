// The 16x16 menu font, drawn from the glyph bitmaps in data/font.txt.
#pragma once

#include "image.h"
#include "source.h"

#include <string>
#include <string_view>
#include <vector>

namespace art {

// The characters of the font's 36 cells, in cell order.
constexpr std::string_view font_chars = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// The ink mask of one glyph: 12 rows of 'X' (ink) and '.'.
std::vector<std::string> glyph_rows(const text_source &font, char c);

// One 576x16 strip of every cell, shaded with the named ramp (gold0, gold1, purple0, purple1).
image render_font(const text_source &font, const std::string &ramp_name);

// Writes a line of text with the strip's cells from (x, y); a space leaves its cell
// empty, a character the font lacks throws. For the contact sheet's labels.
void draw_text(image &dst, const image &strip, const std::string &text, int x, int y);

}   // namespace art
