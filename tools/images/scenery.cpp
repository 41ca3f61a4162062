#include "scenery.h"

#include "font.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>

namespace art {
namespace {

// Small fixed-seed generator so every run draws the same pictures.
class Rng {
public:
    explicit Rng(std::uint32_t seed) : s_(seed ? seed : 1u) {}
    std::uint32_t next()
    {
        s_ ^= s_ << 13;
        s_ ^= s_ >> 17;
        s_ ^= s_ << 5;
        return s_;
    }
    int below(int n) { return int(next() % std::uint32_t(n)); }
    double unit() { return double(next() % 1000000u) / 1000000.0; }

private:
    std::uint32_t s_;
};

std::vector<Rgba> ramp_of(const Section& s, const std::string& key)
{
    std::vector<Rgba> out;
    for (const auto& w : s.words(key))
        out.push_back(parse_colour(w));
    return out;
}

Rgba lerp(Rgba a, Rgba b, double t)
{
    auto m = [&](int x, int y) { return std::uint8_t(std::lround(x + (y - x) * t)); };
    return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b), m(a.a, b.a)};
}

// Colour along a ramp, t in 0..1.
Rgba along(const std::vector<Rgba>& ramp, double t)
{
    t = std::clamp(t, 0.0, 1.0) * double(ramp.size() - 1);
    const std::size_t i = std::min(std::size_t(t), ramp.size() - 2);
    return lerp(ramp[i], ramp[i + 1], t - double(i));
}

void put_over(Image& img, int x, int y, Rgba c)
{
    if (!img.inside(x, y))
        return;
    Image one(1, 1, c);
    blit(img, one, x, y);
}

void fill_rect(Image& img, int x0, int y0, int x1, int y1, Rgba c)
{
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            img.set(x, y, c);
}

// Smooth 1-D noise from a few octaves of interpolated random values.
std::vector<double> ridge_profile(int width, double rough, std::uint32_t seed)
{
    Rng rng(seed);
    std::vector<double> h(std::size_t(width), 0.0);
    double amp = 1.0, total = 0.0;
    for (int period = 160; period >= 5; period /= 2) {
        std::vector<double> knots(std::size_t(width / period + 2));
        for (auto& k : knots)
            k = rng.unit();
        for (int x = 0; x < width; ++x) {
            const double f = double(x) / period;
            const std::size_t i = std::size_t(f);
            double t = f - double(i);
            t = t * t * (3 - 2 * t);
            h[std::size_t(x)] += amp * (knots[i] * (1 - t) + knots[i + 1] * t);
        }
        total += amp;
        amp *= rough;
    }
    for (auto& v : h)
        v /= total;
    return h;
}

// Scale2x: doubles a mask while rounding off diagonal steps.
std::vector<std::string> scale2x(const std::vector<std::string>& m)
{
    const int h = int(m.size()), w = int(m[0].size());
    auto at = [&](int x, int y) {
        x = std::clamp(x, 0, w - 1);
        y = std::clamp(y, 0, h - 1);
        return m[std::size_t(y)][std::size_t(x)];
    };
    std::vector<std::string> out(std::size_t(h * 2), std::string(std::size_t(w * 2), '.'));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const char e = at(x, y), b = at(x, y - 1), d = at(x - 1, y), f = at(x + 1, y), hh = at(x, y + 1);
            char e0 = e, e1 = e, e2 = e, e3 = e;
            if (b != hh && d != f) {
                e0 = d == b ? d : e;
                e1 = b == f ? f : e;
                e2 = d == hh ? d : e;
                e3 = hh == f ? f : e;
            }
            out[std::size_t(2 * y)][std::size_t(2 * x)] = e0;
            out[std::size_t(2 * y)][std::size_t(2 * x + 1)] = e1;
            out[std::size_t(2 * y + 1)][std::size_t(2 * x)] = e2;
            out[std::size_t(2 * y + 1)][std::size_t(2 * x + 1)] = e3;
        }
    return out;
}

void draw_logo(Image& img, const Section& t, const Source& font)
{
    const std::string word = "SPARKBLADE";
    const int cx = int(t.num("logo", 0)), top = int(t.num("logo", 1)), gap = int(t.num("logo", 2));
    std::vector<std::vector<std::string>> letters;
    int width = 0;
    for (char c : word) {
        letters.push_back(scale2x(scale2x(glyph_rows(font, c))));
        width += int(letters.back()[0].size()) + gap;
    }
    width -= gap;
    const int lh = int(letters[0].size());
    const int pad = 8;
    const int mw = width + 2 * pad, mh = lh + 2 * pad;
    std::vector<std::uint8_t> mask(std::size_t(mw * mh), 0);
    int x = pad;
    for (const auto& l : letters) {
        for (int y = 0; y < lh; ++y)
            for (int xx = 0; xx < int(l[0].size()); ++xx)
                if (l[std::size_t(y)][std::size_t(xx)] == 'X')
                    mask[std::size_t((y + pad) * mw + x + xx)] = 1;
        x += int(l[0].size()) + gap;
    }
    auto in = [&](int xx, int yy) {
        return xx >= 0 && yy >= 0 && xx < mw && yy < mh && mask[std::size_t(yy * mw + xx)];
    };
    auto dist_to_ink = [&](int xx, int yy, int r) {
        for (int d = 1; d <= r; ++d)
            for (int dy = -d; dy <= d; ++dy)
                for (int dx = -d; dx <= d; ++dx)
                    if ((std::abs(dx) == d || std::abs(dy) == d) && dx * dx + dy * dy <= d * d + d && in(xx + dx, yy + dy))
                        return d;
        return 99;
    };
    const auto ramp = ramp_of(t, "logo_ramp");
    const Rgba shine = parse_colour(t.words("logo_shine")[0]);
    const Rgba line = parse_colour(t.words("logo_line")[0]);
    const Rgba rim = parse_colour(t.words("logo_rim")[0]);
    const Rgba shadow = parse_colour(t.words("logo_shadow")[0]);
    const int ox = cx - mw / 2, oy = top - pad;

    // drop shadow first, then the letters with a dark line and a pale rim
    for (int y = 0; y < mh; ++y)
        for (int xx = 0; xx < mw; ++xx)
            if (dist_to_ink(xx - 5, y - 6, 3) <= 3 || in(xx - 5, y - 6))
                put_over(img, ox + xx, oy + y, shadow);
    for (int y = 0; y < mh; ++y)
        for (int xx = 0; xx < mw; ++xx) {
            if (in(xx, y)) {
                const double v = double(y - pad) / double(lh - 1);
                Rgba c = along(ramp, v);
                // a bright band across the upper third and lit upper edges
                if (y - pad >= lh * 3 / 10 && y - pad < lh * 3 / 10 + 3)
                    c = lerp(c, shine, 0.6);
                if (!in(xx, y - 1) || !in(xx, y - 2))
                    c = lerp(c, shine, 0.8);
                else if (!in(xx, y + 1) || !in(xx + 1, y))
                    c = lerp(c, ramp.back(), 0.7);
                img.set(ox + xx, oy + y, c);
                continue;
            }
            const int d = dist_to_ink(xx, y, 4);
            if (d <= 3)
                img.set(ox + xx, oy + y, line);
            else if (d == 4)
                img.set(ox + xx, oy + y, rim);
        }
}

// A long blade under the logo: hilt on the left, point on the right.
void draw_title_sword(Image& img, const Section& t)
{
    const auto w = t.words("sword");
    const int x0 = std::stoi(w.at(0)), x1 = std::stoi(w.at(1)), cy = std::stoi(w.at(2));
    const auto steel = ramp_of(t, "sword_steel");
    const auto gold = ramp_of(t, "sword_gold");
    const Rgba line = parse_colour(t.words("logo_line")[0]);
    const Rgba grip = parse_colour(t.words("sword_grip")[0]);
    Image layer(img.w, img.h);
    const int half = 4, point = 26;
    for (int x = x0 + 30; x <= x1; ++x) {
        const int hh = x > x1 - point ? (half * (x1 - x)) / point : half;
        for (int y = cy - hh; y <= cy + hh; ++y) {
            const int k = y - (cy - hh);
            Rgba c = steel[1];
            if (k == 0) c = steel[0];
            else if (y > cy) c = steel[2];
            if (y == cy + hh && hh > 1) c = steel[3];
            if (y == cy && x < x1 - point) c = steel[0]; // the fuller catches the light
            layer.set(x, y, c);
        }
    }
    // grip, guard and pommel
    for (int x = x0 + 6; x < x0 + 24; ++x)
        for (int y = cy - 2; y <= cy + 2; ++y)
            layer.set(x, y, (x + y) % 3 ? grip : lerp(grip, line, 0.4));
    for (int x = x0 + 24; x < x0 + 30; ++x)
        for (int y = cy - 14; y <= cy + 14; ++y)
            layer.set(x, y, x == x0 + 24 ? gold[0] : x >= x0 + 28 ? gold[2] : gold[1]);
    for (int y = -4; y <= 4; ++y)
        for (int x = -4; x <= 4; ++x)
            if (x * x + y * y <= 17)
                layer.set(x0 + 3 + x, cy + y, x + y < -1 ? gold[0] : x + y > 2 ? gold[2] : gold[1]);
    // outline it like the sprites
    Image lined = layer;
    for (int y = 1; y + 1 < img.h; ++y)
        for (int x = 1; x + 1 < img.w; ++x)
            if (!layer.at(x, y).a && (layer.at(x + 1, y).a || layer.at(x - 1, y).a || layer.at(x, y + 1).a || layer.at(x, y - 1).a))
                lined.at(x, y) = line;
    blit(img, lined, 0, 0);
}

void draw_castle(Image& img, const Section& t, Rgba body, Rgba window)
{
    const int bx = int(t.num("castle", 0)), by = int(t.num("castle", 1));
    struct Tower { int x, w, h; bool roof; };
    const Tower towers[] = {{0, 22, 70, true}, {20, 60, 46, false}, {34, 24, 92, true}, {78, 20, 64, true}, {96, 40, 34, false}, {132, 16, 52, true}};
    for (const auto& tw : towers) {
        const int x0 = bx + tw.x, top = by - tw.h;
        fill_rect(img, x0, top, x0 + tw.w, by + 30, body);
        if (tw.roof) {
            const int peak = tw.w + 8;
            for (int r = 0; r < peak; ++r) {
                const int half = (r * (tw.w / 2 + 3)) / peak;
                fill_rect(img, x0 + tw.w / 2 - half, top - peak + r, x0 + (tw.w + 1) / 2 + half, top - peak + r + 1, body);
            }
            fill_rect(img, x0 + tw.w / 2, top - peak - 6, x0 + tw.w / 2 + 1, top - peak, body); // flag pole
            fill_rect(img, x0 + tw.w / 2 + 1, top - peak - 6, x0 + tw.w / 2 + 6, top - peak - 3, body);
        } else {
            for (int cx = x0; cx < x0 + tw.w; cx += 6)
                fill_rect(img, cx, top - 4, cx + 3, top, body);
        }
        for (int wy = top + 10; wy < by - 6; wy += 16)
            for (int wx = x0 + 5; wx + 3 < x0 + tw.w - 3; wx += 11) {
                fill_rect(img, wx, wy, wx + 3, wy + 5, window);
                img.set(wx + 1, wy - 1, window);
            }
    }
}

} // namespace

Image render_box(const Source& src)
{
    const auto& s = src.section("box");
    const int w = int(s.num("size", 0)), h = int(s.num("size", 1)), tr = int(s.num("top_rows"));
    const auto top = ramp_of(s, "top");
    const auto front = ramp_of(s, "front");
    const Rgba line = parse_colour(s.words("outline")[0]);
    Image img(w, h);
    // top face
    for (int y = 0; y < tr; ++y)
        for (int x = 0; x < w; ++x) {
            Rgba c = top[1];
            if (y == 1) c = top[0];
            else if (y == tr - 2) c = top[2];
            else if (y == tr - 1) c = top[3];
            else if ((x * 7 + y * 3) % 11 == 0) c = top[2];
            else if (x == 1) c = top[0];
            else if (x == w - 2) c = top[2];
            img.at(x, y) = c;
        }
    // front face: bevelled edge around a sunken middle panel
    for (int y = tr; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int fy = y - tr, fh = h - tr;
            Rgba c = front[1];
            if (fy == 0 || x == 1) c = front[0];
            else if (fy >= fh - 2 || x >= w - 2) c = front[2];
            else if (fy == fh - 3 && x > 1) c = front[2];
            // sunken panel: shadow on its upper/left edge, light lower/right
            const int px0 = 5, px1 = w - 6, py0 = 5, py1 = fh - 7;
            if (x >= px0 && x <= px1 && fy >= py0 && fy <= py1) {
                if (fy == py0 || x == px0) c = front[3];
                else if (fy == py1 || x == px1) c = front[0];
                else if (fy == py0 + 1 || x == px0 + 1) c = front[2];
            }
            img.at(x, y) = c;
        }
    Rng rng(std::uint32_t(s.num("seed")));
    for (int i = 0; i < int(s.num("pits")); ++i) {
        const int x = 3 + rng.below(w - 6), y = tr + 3 + rng.below(h - tr - 7);
        if (img.at(x, y) == front[1] && img.at(x + 1, y + 1) == front[1]) {
            img.at(x, y) = front[2];
            img.at(x + 1, y + 1) = front[0];
        }
    }
    // outline: sides, top and bottom, with the top corners rounded off
    for (int y = 0; y < h; ++y) {
        img.at(0, y) = line;
        img.at(w - 1, y) = line;
    }
    for (int x = 0; x < w; ++x) {
        img.at(x, 0) = line;
        img.at(x, h - 1) = line;
    }
    img.at(0, 0) = {};
    img.at(w - 1, 0) = {};
    return img;
}

Image render_sparkles(const Source& src)
{
    std::map<char, Rgba> legend;
    for (const auto& l : src.section("sparkle-legend").lines) {
        const auto w = split(l);
        legend[w.at(0)[0]] = parse_colour(w.at(1));
    }
    Image img(8, 32);
    for (int i = 0; i < 4; ++i) {
        const auto& rows = src.section("sparkle " + std::to_string(i)).lines;
        for (int y = 0; y < 8 && y < int(rows.size()); ++y)
            for (int x = 0; x < 8 && x < int(rows[std::size_t(y)].size()); ++x) {
                const char c = rows[std::size_t(y)][std::size_t(x)];
                if (c != '.')
                    img.at(x, i * 8 + y) = legend.at(c);
            }
    }
    return img;
}

Image render_title(const Source& src, const Source& font, const Image& hero, const Image& sparkles)
{
    const auto& t = src.section("title");
    const int w = int(t.num("size", 0)), h = int(t.num("size", 1));
    Image img(w, h);
    const int horizon = int(t.num("horizon"));
    const auto sky = ramp_of(t, "sky");
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // ordered dither between gradient steps keeps 16-bit banding soft
            const double v = double(y) / horizon + ((x + y) % 2 ? 0.004 : -0.004);
            img.at(x, y) = along(sky, v);
        }
    // stars
    Rng rng(std::uint32_t(t.num("star_seed")));
    const auto star = ramp_of(t, "star");
    for (int i = 0; i < int(t.num("stars")); ++i) {
        const int x = rng.below(w), y = rng.below(horizon);
        const Rgba c = star[std::size_t(rng.below(int(star.size())))];
        const int kind = rng.below(12);
        img.set(x, y, c);
        if (kind == 0 && y > 4) {
            for (int d = 1; d <= 2; ++d) {
                Rgba g = c;
                g.a = std::uint8_t(200 / d);
                put_over(img, x + d, y, g);
                put_over(img, x - d, y, g);
                put_over(img, x, y + d, g);
                put_over(img, x, y - d, g);
            }
        }
    }
    // moon with a soft halo
    const double mx = t.num("moon", 0), my = t.num("moon", 1), mr = t.num("moon", 2);
    const auto moon = ramp_of(t, "moon_colour");
    const Rgba glow = parse_colour(t.words("moon_glow")[0]);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double d = std::hypot(x + 0.5 - mx, y + 0.5 - my);
            if (d <= mr) {
                // lit from the upper left, with a few darker maria
                const double shade = (x - mx + y - my) / (2.0 * mr) + 0.5;
                Rgba c = along({moon[0], moon[1], moon[2]}, shade * 0.9);
                const double m1 = std::hypot(x - mx - 8, y - my + 6), m2 = std::hypot(x - mx + 10, y - my - 9),
                             m3 = std::hypot(x - mx - 4, y - my - 14);
                if (m1 < 7 || m2 < 5 || m3 < 4)
                    c = lerp(c, moon[3], 0.55);
                img.at(x, y) = c;
            } else if (d <= mr * 2.2) {
                Rgba g = glow;
                g.a = std::uint8_t(glow.a * (1.0 - (d - mr) / (mr * 1.2)));
                if (g.a)
                    put_over(img, x, y, g);
            }
        }
    // two ridges of hills and the castle between them
    auto ridge = [&](const std::string& key) {
        const auto wds = t.words(key);
        const Rgba c = parse_colour(wds.at(0));
        const int base = std::stoi(wds.at(1)), height = std::stoi(wds.at(2));
        const auto prof = ridge_profile(w, std::stod(wds.at(3)), std::uint32_t(std::stoi(wds.at(4))));
        for (int x = 0; x < w; ++x) {
            const int top = base - int(prof[std::size_t(x)] * height);
            for (int y = std::max(0, top); y < h; ++y)
                img.at(x, y) = y == top ? lerp(c, sky.back(), 0.35) : c;
        }
    };
    ridge("ridge_far");
    draw_castle(img, t, parse_colour(t.words("castle_body")[0]), parse_colour(t.words("castle_window")[0]));
    ridge("ridge_near");
    // ground, darkening towards the bottom; plain under the menu lines
    const auto ground = ramp_of(t, "ground");
    const int gtop = int(t.num("ground_top")), calm = int(t.num("calm_from"));
    for (int y = gtop; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Rgba c = along(ground, double(y - gtop) / double(h - gtop));
            if (y < calm && ((x * 13 + y * 7) % 29 == 0))
                c = lerp(c, parse_colour(t.words("ridge_near")[0]), 0.9);
            if (y == gtop)
                c = lerp(c, sky.back(), 0.3);
            img.at(x, y) = c;
        }
    // tufts of grass along the edge of the ground
    Rng grass(std::uint32_t(t.num("star_seed")) + 7u);
    const Rgba tuft = lerp(ground[0], sky.back(), 0.45);
    for (int x = 0; x < w; ++x) {
        if (grass.below(5) != 0)
            continue;
        const int hgt = 1 + grass.below(4);
        for (int k = 1; k <= hgt; ++k)
            img.set(x, gtop - k, k == hgt ? lerp(tuft, sky.back(), 0.3) : tuft);
    }
    // the hero on the ground, doubled, looking towards the castle
    const auto hw = t.words("hero");
    const Image big = scaled(hw.at(2) == "left" ? mirrored(hero) : hero, 2);
    blit(img, big, std::stoi(hw.at(0)), std::stoi(hw.at(1)));
    draw_title_sword(img, t);
    draw_logo(img, t, font);
    // twinkles around the logo: x y which-sparkle scale
    const auto tw = t.words("twinkles");
    for (std::size_t i = 0; i + 3 < tw.size(); i += 4) {
        const int k = std::stoi(tw[i + 2]);
        Image one(8, 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                one.at(x, y) = sparkles.at(x, k * 8 + y);
        blit(img, scaled(one, std::stoi(tw[i + 3])), std::stoi(tw[i]), std::stoi(tw[i + 1]));
    }
    return img;
}

Image render_menu(const Source& src)
{
    const auto& m = src.section("menu");
    const int w = int(m.num("size", 0)), h = int(m.num("size", 1));
    const Rgba base = parse_colour(m.words("base")[0]);
    const auto lattice = ramp_of(m, "lattice");
    const int cell = int(m.num("cell"));
    Image img(w, h, base);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int a = (x + y) % cell, b = (x - y + 4 * cell * h) % cell;
            if (a == 0 || b == 0)
                img.at(x, y) = lattice[0];
            else if (a == cell / 2 && b == cell / 2)
                img.at(x, y) = lattice[1];
        }
    // frame and panel
    const int fx = int(m.num("frame_at", 0)), fy = int(m.num("frame_at", 1));
    const int fw = int(m.num("frame_at", 2)), fh = int(m.num("frame_at", 3));
    const int bw = int(m.num("frame_width"));
    const auto frame = ramp_of(m, "frame");
    const Rgba panel = parse_colour(m.words("panel")[0]);
    for (int y = fy; y < fy + fh; ++y)
        for (int x = fx; x < fx + fw; ++x) {
            const int dx = std::min(x - fx, fx + fw - 1 - x), dy = std::min(y - fy, fy + fh - 1 - y);
            const int d = std::min(dx, dy);
            if (d >= bw) {
                // the panel, a shade darker towards its middle
                const double cxn = double(x - fx) / fw - 0.5, cyn = double(y - fy) / fh - 0.5;
                Rgba c = lerp(panel, base, std::min(1.0, 2.2 * (cxn * cxn + cyn * cyn)));
                if (img.at(x, y) == lattice[0])
                    c = lerp(c, lattice[0], 0.45);
                img.at(x, y) = c;
                continue;
            }
            // bevel: lit on the upper/left outside, shaded inside
            const bool upper_left = (dx == x - fx && dx == d) || (dy == y - fy && dy == d);
            std::size_t i;
            if (d == 0 || d == bw - 1) i = 3;
            else if (d == 1) i = upper_left ? 0 : 2;
            else if (d == bw - 2) i = upper_left ? 2 : 0;
            else i = 1;
            img.at(x, y) = frame[i];
        }
    // studs at the corners and along the sides
    auto stud = [&](int sx, int sy) {
        for (int y = -4; y <= 4; ++y)
            for (int x = -4; x <= 4; ++x) {
                const int r2 = x * x + y * y;
                if (r2 > 18) continue;
                img.set(sx + x, sy + y, r2 > 12 ? frame[3] : (x + y < -2 ? frame[0] : (x + y > 2 ? frame[2] : frame[1])));
            }
    };
    for (int i = 0; i <= 4; ++i) {
        stud(fx + bw / 2 + i * (fw - bw) / 4, fy + bw / 2);
        stud(fx + bw / 2 + i * (fw - bw) / 4, fy + fh - 1 - bw / 2);
    }
    for (int i = 1; i < 4; ++i) {
        stud(fx + bw / 2, fy + bw / 2 + i * (fh - bw) / 4);
        stud(fx + fw - 1 - bw / 2, fy + bw / 2 + i * (fh - bw) / 4);
    }
    // a thin inner line and corner brackets inside the frame
    const int in0 = bw + 8;
    for (int x = fx + in0; x < fx + fw - in0; ++x) {
        img.set(x, fy + in0, frame[2]);
        img.set(x, fy + fh - 1 - in0, frame[2]);
    }
    for (int y = fy + in0; y < fy + fh - in0; ++y) {
        img.set(fx + in0, y, frame[2]);
        img.set(fx + fw - 1 - in0, y, frame[2]);
    }
    const int arm = int(m.num("bracket"));
    for (int corner = 0; corner < 4; ++corner) {
        const int sx = corner % 2 ? -1 : 1, sy = corner / 2 ? -1 : 1;
        const int cx = corner % 2 ? fx + fw - 1 - in0 : fx + in0, cy = corner / 2 ? fy + fh - 1 - in0 : fy + in0;
        for (int k = -1; k < arm; ++k)
            for (int t = -1; t <= 1; ++t) {
                const Rgba c = t == -1 ? frame[0] : t == 0 ? frame[1] : frame[3];
                img.set(cx + sx * k, cy + sy * (2 + t), c);
                img.set(cx + sx * (2 + t), cy + sy * k, c);
            }
        // a small diamond where the arms meet
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx)
                if (std::abs(dx) + std::abs(dy) <= 3)
                    img.set(cx + sx * 2 + dx, cy + sy * 2 + dy, std::abs(dx) + std::abs(dy) == 3 ? frame[3] : (dx + dy < 0 ? frame[0] : frame[1]));
    }

    // a calm band for the title line
    const Rgba band = parse_colour(m.words("band")[0]);
    const int calm = int(m.num("calm_rows"));
    fill_rect(img, 0, 0, w, calm, band);
    fill_rect(img, 0, calm, w, calm + 1, frame[2]);
    fill_rect(img, 0, calm + 1, w, calm + 2, frame[3]);
    return img;
}

} // namespace art
