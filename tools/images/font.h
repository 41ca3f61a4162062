// The 16x16 menu font, drawn from the glyph bitmaps in data/font.txt.
#pragma once

#include "image.h"
#include "source.h"

#include <string>
#include <vector>

namespace art {

// The 36 characters in cell order.
inline constexpr const char* kFontChars = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Ink mask of one glyph (rows of 'X' and '.'), 12x12.
std::vector<std::string> glyph_rows(const Source& font, char c);

// One 576x16 strip in the named colour ramp (gold0, gold1, purple0, purple1).
Image render_font(const Source& font, const std::string& ramp);

// Writes text with the strip's cells (space = empty cell); for labels.
void draw_text(Image& dst, const Image& strip, const std::string& text, int x, int y);

} // namespace art
