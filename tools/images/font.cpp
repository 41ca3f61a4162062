#include "font.h"

#include <cstring>
#include <stdexcept>

namespace art {

std::vector<std::string> glyph_rows(const Source& font, char c)
{
    return font.section(std::string("glyph ") + c).lines;
}

Image render_font(const Source& font, const std::string& ramp_name)
{
    const auto& cell = font.section("cell");
    const int cw = int(cell.num("size", 0)), ch = int(cell.num("size", 1));
    const int ix = int(cell.num("ink_at", 0)), iy = int(cell.num("ink_at", 1));
    const auto words = font.section("ramps").words(ramp_name);
    std::vector<Rgba> ramp;
    for (std::size_t i = 0; i + 1 < words.size(); ++i)
        ramp.push_back(parse_colour(words[i]));
    const Rgba outline = parse_colour(words.back());
    // ramp[0] is the shine on upper edges; the rest run top to bottom.
    const std::size_t body = ramp.size() - 1;

    const int n = int(std::strlen(kFontChars));
    Image strip(cw * n, ch);
    for (int i = 0; i < n; ++i) {
        const auto rows = glyph_rows(font, kFontChars[i]);
        const int gh = int(rows.size());
        auto ink = [&](int x, int y) {
            return y >= 0 && y < gh && x >= 0 && x < int(rows[std::size_t(y)].size()) && rows[std::size_t(y)][std::size_t(x)] == 'X';
        };
        const int ox = i * cw + ix, oy = iy;
        for (int y = -1; y <= gh; ++y)
            for (int x = -1; x <= int(rows[0].size()); ++x) {
                if (ink(x, y)) {
                    Rgba c = ramp[1 + std::size_t(y) * body / std::size_t(gh)];
                    if (!ink(x, y - 1) || (!ink(x - 1, y) && y < gh / 2))
                        c = ramp[0];
                    strip.set(ox + x, oy + y, c);
                    continue;
                }
                bool near = false;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        near = near || ink(x + dx, y + dy);
                if (near)
                    strip.set(ox + x, oy + y, outline);
            }
    }
    return strip;
}

void draw_text(Image& dst, const Image& strip, const std::string& text, int x, int y)
{
    const int cw = strip.h;
    for (char c : text) {
        const char* at = std::strchr(kFontChars, c);
        if (c != ' ' && c != 0 && at) {
            const int cell = int(at - kFontChars);
            Image g(cw, strip.h);
            for (int yy = 0; yy < strip.h; ++yy)
                for (int xx = 0; xx < cw; ++xx)
                    g.at(xx, yy) = strip.at(cell * cw + xx, yy);
            blit(dst, g, x, y);
        } else if (c != ' ') {
            throw std::runtime_error(std::string("no glyph for ") + c);
        }
        x += cw;
    }
}

} // namespace art
