// One line of text from a font sheet: 36 cells of 16x16 in one row, the
// digits then the capital letters.
#include "game.h"

#include <cstring>

namespace {

constexpr int glyph_size = 16;
constexpr int letter_cells = 10;   // the letters start after the ten digits

// The sheet cell of a byte, or -1 when the font has no glyph for it.
int glyph_cell(unsigned char byte)
{
    if (byte >= '0' && byte <= '9') {
        return byte - '0';
    }
    if (byte >= 'A' && byte <= 'Z') {
        return letter_cells + (byte - 'A');
    }
    return -1;
}

}   // namespace

// Every byte takes one cell, drawn or not; the blit clips whatever leaves the screen.
void draw_text(SDL_Surface *font, int x, int y, const char *text)
{
    const std::size_t length = std::strlen(text);
    for (std::size_t i = 0; i < length; ++i) {
        const int cell = glyph_cell(static_cast<unsigned char>(text[i]));
        if (cell < 0) {
            continue;
        }
        SDL_Rect source{static_cast<Sint16>(cell * glyph_size), 0, glyph_size, glyph_size};
        // Unsigned, so that a far-off start wraps instead of overflowing;
        // only the low 16 bits reach the rectangle.
        const Uint32 cell_x = static_cast<Uint32>(x) + static_cast<Uint32>(glyph_size * i);
        SDL_Rect dest{static_cast<Sint16>(cell_x), static_cast<Sint16>(y), 0, 0};
        SDL_UpperBlit(font, &source, screen, &dest);
    }
}

// A line wider than the screen overhangs both edges equally: the unsigned
// difference, halved, lands on the same 16-bit x as the signed one.
void draw_centered_text(SDL_Surface *font, int y, const char *text)
{
    const auto width = static_cast<Uint32>(glyph_size * std::strlen(text));
    const Uint32 x = (static_cast<Uint32>(screen->w) - width) >> 1;
    draw_text(font, static_cast<int>(x), y, text);
}
