/*
 * Draws the block, the sparkles, the title screen and the options screen from the colours and
 * numbers in the scenery text. Each render function looks up its section, then calls painters that
 * add one layer at a time to a shared picture, back to front, so a later layer covers an earlier
 * one and the call order is part of the design. Random details come from generators seeded by the
 * text, so the same text gives the same picture. The two screens dither their smooth areas while
 * painting and are cut to 16-bit colours at the end.
 */
#include "scenery.h"

#include "font.h"
#include "xorshift.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace art {
namespace {

// The sparkles are stacked in one column of square cells; render_sparkles fills it and
// sparkle_picture cuts it up by the same size.
constexpr int sparkle_size = 8;
constexpr int sparkle_pictures = 4;

// ---------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------

// A number in 0..n-1 from the generator.
int below(xorshift32 &noise, int n)
{
    // n must be at least 1. Each call uses up one number, so adding or reordering calls in a
    // painter changes everything it draws afterwards.
    return static_cast<int>(noise.next() % static_cast<std::uint32_t>(n));
}

// A number in [0, 1) from the generator, in steps of a millionth.
double unit(xorshift32 &noise)
{
    return static_cast<double>(noise.next() % 1000000u) / 1000000.0;
}

// One colour per word, in the order of the text. Painters pick entries by index, so the order and
// the number of words matter.
std::vector<rgba> ramp_of(const text_section &s, const std::string &key)
{
    std::vector<rgba> out;
    for (const auto &word : s.words(key)) {
        out.push_back(parse_colour(word));
    }
    return out;
}

rgba colour_of(const text_section &s, const std::string &key)
{
    // Only the first word counts, which lets a key such as ridge_near carry further numbers after
    // its colour.
    return parse_colour(s.words(key)[0]);
}

// Mixes all four channels, alpha included, and rounds: 10 to 20 at 0.25 gives 12.5, stored as 13.
// t must lie in 0..1, as nothing here limits it.
rgba lerp(rgba a, rgba b, double t)
{
    auto mix = [&](int x, int y) { return static_cast<std::uint8_t>(std::lround(x + (y - x) * t)); };
    return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), mix(a.a, b.a)};
}

// The colour at t (0..1) along a ramp.
rgba along(const std::vector<rgba> &ramp, double t)
{
    // The ramp needs at least two colours. With five, t = 0.6 becomes 2.4, which is 0.4 of the way
    // from colour 2 to colour 3.
    t = std::clamp(t, 0.0, 1.0) * static_cast<double>(ramp.size() - 1);
    // Holding i to the last pair lets t = 1 land exactly on the last colour instead of reading
    // past the end.
    const std::size_t i = std::min(static_cast<std::size_t>(t), ramp.size() - 2);
    return lerp(ramp[i], ramp[i + 1], t - static_cast<double>(i));
}

// Blends one pixel over the picture; nothing off it.
void put_over(image &picture, int x, int y, rgba c)
{
    if (picture.inside(x, y)) {
        blit(picture, image(1, 1, c), x, y);
    }
}

// The far edges x1 and y1 are not painted, so x1 - x0 is the width. Pixels are replaced rather
// than blended, and parts off the picture are dropped.
void fill_rect(image &picture, int x0, int y0, int x1, int y1, rgba c)
{
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            picture.set(x, y, c);
        }
    }
}

// Smooth 1-D noise from a few octaves of interpolated random values, 0..1.
std::vector<double> ridge_profile(int width, double rough, std::uint32_t seed)
{
    xorshift32 noise(seed);
    std::vector<double> heights(static_cast<std::size_t>(width), 0.0);
    double amp = 1.0;
    double total = 0.0;
    // Six octaves, with knots 160, 80, 40, 20, 10 and 5 pixels apart: the wide ones shape the
    // hills, the narrow ones roughen them.
    for (int period = 160; period >= 5; period /= 2) {
        // Two spare knots, because the last column still reads knots[i + 1].
        std::vector<double> knots(static_cast<std::size_t>(width / period + 2));
        for (auto &knot : knots) {
            knot = unit(noise);
        }
        for (int x = 0; x < width; ++x) {
            const double f = static_cast<double>(x) / period;
            const auto i = static_cast<std::size_t>(f);
            double t = f - static_cast<double>(i);
            // Smoothstep flattens the slope at each knot, so neighbouring spans join without a
            // kink.
            t = t * t * (3 - 2 * t);
            heights[static_cast<std::size_t>(x)] += amp * (knots[i] * (1 - t) + knots[i + 1] * t);
        }
        total += amp;
        // A smaller rough fades the fine octaves faster and gives smoother hills.
        amp *= rough;
    }
    // Dividing by the sum of the weights brings the heights back into 0..1. With rough = 0.5 that
    // sum is 1.96875.
    for (auto &height : heights) {
        height /= total;
    }
    return heights;
}

// Scale2x: doubles a mask while rounding off diagonal steps.
std::vector<std::string> scale2x(const std::vector<std::string> &mask)
{
    // The mask needs at least one row, and its rows must be as long as the first.
    const int h = static_cast<int>(mask.size());
    const int w = static_cast<int>(mask[0].size());
    auto at = [&](int x, int y) {
        // Past the border the nearest edge cell is repeated, so the border itself does not count
        // as a step.
        x = std::clamp(x, 0, w - 1);
        y = std::clamp(y, 0, h - 1);
        return mask[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
    };
    std::vector<std::string> out(static_cast<std::size_t>(h * 2),
                                 std::string(static_cast<std::size_t>(w * 2), '.'));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const char e = at(x, y);
            const char above = at(x, y - 1);
            const char left = at(x - 1, y);
            const char right = at(x + 1, y);
            const char under = at(x, y + 1);
            std::array<char, 4> quarters = {e, e, e, e};
            // Only a corner is reshaped; where opposite sides match, the cell lies in a straight
            // run or a thin stroke and is simply doubled. For an empty cell with ink above and to
            // the left only, the upper-left quarter turns to ink and the other three stay empty.
            if (above != under && left != right) {
                quarters = {left == above ? left : e, above == right ? right : e, left == under ? left : e,
                            under == right ? right : e};
            }
            auto &top = out[static_cast<std::size_t>(2 * y)];
            auto &bottom = out[static_cast<std::size_t>(2 * y + 1)];
            top[static_cast<std::size_t>(2 * x)] = quarters[0];
            top[static_cast<std::size_t>(2 * x + 1)] = quarters[1];
            bottom[static_cast<std::size_t>(2 * x)] = quarters[2];
            bottom[static_cast<std::size_t>(2 * x + 1)] = quarters[3];
        }
    }
    return out;
}

// ---------------------------------------------------------------------------
// The title's logo
// ---------------------------------------------------------------------------

constexpr int logo_pad = 8;

// The word's ink at four times the font's size, with a margin all round.
struct logo_mask {
    int w = 0;
    int h = 0;
    // Height of the lettering alone, without the margin that h includes.
    int letter_h = 0;
    // w * h cells, row after row, non-zero where a letter is.
    std::vector<std::uint8_t> ink;

    bool in(int x, int y) const
    {
        // Anywhere off the mask counts as empty, so callers can probe past the margin without
        // checking first.
        return x >= 0 && y >= 0 && x < w && y < h && ink[static_cast<std::size_t>(y * w + x)] != 0;
    }

    // The ring (1..reach) of the nearest ink around (x, y), 99 when none is that near.
    int distance_to_ink(int x, int y, int reach) const
    {
        // Searches outwards, so the first hit is the nearest ring. The pixel itself is not tested,
        // which is why callers also ask in().
        for (int d = 1; d <= reach; ++d) {
            for (int dy = -d; dy <= d; ++dy) {
                for (int dx = -d; dx <= d; ++dx) {
                    const bool on_ring = std::abs(dx) == d || std::abs(dy) == d;
                    // The squared test trims the corners of the square ring, which rounds the
                    // outline: at d = 3 the offset (3, 1) counts, since 10 <= 12, but (3, 2) does
                    // not, since 13 > 12.
                    if (on_ring && dx * dx + dy * dy <= d * d + d && in(x + dx, y + dy)) {
                        return d;
                    }
                }
            }
        }
        return 99;
    }
};

// Builds the mask in two passes: the first enlarges the letters and adds up their widths, the
// second stamps them side by side. The word must not be empty, and the first letter's height is
// taken for all of them. A glyph 7 rows high gives letter_h = 28 and a mask 44 rows high.
logo_mask spell_logo(const text_source &font, const std::string &word, int gap)
{
    std::vector<std::vector<std::string>> letters;
    int width = 0;
    for (const char c : word) {
        letters.push_back(scale2x(scale2x(glyph_rows(font, c))));
        width += static_cast<int>(letters.back()[0].size()) + gap;
    }
    // The loop added a gap after the last letter too.
    width -= gap;
    logo_mask mask;
    mask.letter_h = static_cast<int>(letters[0].size());
    mask.w = width + 2 * logo_pad;
    mask.h = mask.letter_h + 2 * logo_pad;
    mask.ink.assign(static_cast<std::size_t>(mask.w * mask.h), 0);
    int x = logo_pad;
    for (const auto &letter : letters) {
        const int letter_w = static_cast<int>(letter[0].size());
        for (int y = 0; y < mask.letter_h; ++y) {
            for (int lx = 0; lx < letter_w; ++lx) {
                if (letter[static_cast<std::size_t>(y)][static_cast<std::size_t>(lx)] == 'X') {
                    mask.ink[static_cast<std::size_t>((y + logo_pad) * mask.w + x + lx)] = 1;
                }
            }
        }
        x += letter_w + gap;
    }
    return mask;
}

// The lettering's colour at (x, y) of the mask: down the ramp, a bright band
// across the upper third, lit upper edges and shaded lower-right edges.
rgba letter_colour(const logo_mask &mask, const std::vector<rgba> &ramp, rgba shine, int x, int y)
{
    const int row = y - logo_pad;
    // Runs from 0 on the lettering's first row to 1 on its last.
    const double v = static_cast<double>(row) / static_cast<double>(mask.letter_h - 1);
    rgba c = along(ramp, v);
    // Three rows: with letter_h = 28 they are rows 8, 9 and 10.
    if (row >= mask.letter_h * 3 / 10 && row < mask.letter_h * 3 / 10 + 3) {
        c = lerp(c, shine, 0.6);
    }
    // Comes after the band, so edges stay visible across it. The lit edge is two pixels deep and
    // wins where a stroke is so thin that both tests hold.
    if (!mask.in(x, y - 1) || !mask.in(x, y - 2)) {
        c = lerp(c, shine, 0.8);
    } else if (!mask.in(x, y + 1) || !mask.in(x + 1, y)) {
        c = lerp(c, ramp.back(), 0.7);
    }
    return c;
}

// The logo: a drop shadow first, then the letters with a dark line and a pale rim.
void draw_logo(image &picture, const text_section &t, const text_source &font)
{
    const int centre_x = static_cast<int>(t.num("logo", 0));
    const int top = static_cast<int>(t.num("logo", 1));
    const logo_mask mask = spell_logo(font, "SPARKBLADE", static_cast<int>(t.num("logo", 2)));
    const auto ramp = ramp_of(t, "logo_ramp");
    const rgba shine = colour_of(t, "logo_shine");
    const rgba line = colour_of(t, "logo_line");
    const rgba rim = colour_of(t, "logo_rim");
    const rgba shadow = colour_of(t, "logo_shadow");
    const int ox = centre_x - mask.w / 2;
    // Takes off the margin, so the text's number places the top of the letters and not that of the
    // mask.
    const int oy = top - logo_pad;

    // The shadow is finished for the whole word before any letter is drawn; in a single pass the
    // shadow of one pixel could fall on a letter already painted.
    for (int y = 0; y < mask.h; ++y) {
        for (int x = 0; x < mask.w; ++x) {
            // The letters moved 5 right and 6 down, grown by 3 pixels to match the dark line round
            // them.
            if (mask.distance_to_ink(x - 5, y - 6, 3) <= 3 || mask.in(x - 5, y - 6)) {
                put_over(picture, ox + x, oy + y, shadow);
            }
        }
    }
    for (int y = 0; y < mask.h; ++y) {
        for (int x = 0; x < mask.w; ++x) {
            if (mask.in(x, y)) {
                picture.set(ox + x, oy + y, letter_colour(mask, ramp, shine, x, y));
                continue;
            }
            // Rings 1 to 3 make the dark line and ring 4 the rim. Anything further out keeps the
            // sky and the shadow.
            const int d = mask.distance_to_ink(x, y, 4);
            if (d <= 3) {
                picture.set(ox + x, oy + y, line);
            } else if (d == 4) {
                picture.set(ox + x, oy + y, rim);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// The title's other layers, back to front
// ---------------------------------------------------------------------------

void paint_sky(image &picture, const text_section &t, const std::vector<rgba> &sky)
{
    const int horizon = static_cast<int>(t.num("horizon"));
    for (int y = 0; y < picture.h; ++y) {
        for (int x = 0; x < picture.w; ++x) {
            // Below the horizon the position passes 1 and is held to the ramp's last colour.
            picture.at(x, y) = along(sky, static_cast<double>(y) / horizon);
        }
    }
}

// True when (x, y) lies on the moon or just round it, where no star shows.
bool behind_moon(const text_section &t, int x, int y)
{
    return std::hypot(x + 0.5 - t.num("moon", 0), y + 0.5 - t.num("moon", 1)) <= t.num("moon", 2) + 3;
}

// Stars and their glints, over the sky and its moon.
void paint_stars(image &picture, const text_section &t)
{
    const int horizon = static_cast<int>(t.num("horizon"));
    xorshift32 noise(static_cast<std::uint32_t>(t.num("star_seed")));
    const auto star = ramp_of(t, "star");
    for (int i = 0; i < static_cast<int>(t.num("stars")); ++i) {
        // All four numbers are drawn before any star is dropped, so moving the moon hides or
        // reveals stars without shifting the others.
        const int x = below(noise, picture.w);
        const int y = below(noise, horizon);
        const rgba c = star[static_cast<std::size_t>(below(noise, static_cast<int>(star.size())))];
        const bool glinting = below(noise, 12) == 0;
        if (behind_moon(t, x, y)) {
            continue;
        }
        picture.set(x, y, c);
        // About one star in twelve glints, and none so close to the top edge.
        if (!glinting || y <= 4) {
            continue;
        }
        for (int d = 1; d <= 2; ++d) {
            rgba glint = c;
            // The arms fade outwards, with alpha 200 beside the star and 100 one pixel further.
            glint.a = static_cast<std::uint8_t>(200 / d);
            put_over(picture, x + d, y, glint);
            put_over(picture, x - d, y, glint);
            put_over(picture, x, y + d, glint);
            put_over(picture, x, y - d, glint);
        }
    }
}

// The moon, lit from the upper left with a few darker maria, in a soft halo.
void paint_moon(image &picture, const text_section &t)
{
    const double mx = t.num("moon", 0);
    const double my = t.num("moon", 1);
    const double mr = t.num("moon", 2);
    const auto moon = ramp_of(t, "moon_colour");
    const rgba glow = colour_of(t, "moon_glow");
    for (int y = 0; y < picture.h; ++y) {
        for (int x = 0; x < picture.w; ++x) {
            const double d = std::hypot(x + 0.5 - mx, y + 0.5 - my);
            if (d <= mr) {
                // Measures along the falling diagonal: 0.5 at the centre, less towards the upper
                // left, more towards the lower right. Values outside 0..1 near the rim are held by
                // along.
                const double shade = (x - mx + y - my) / (2.0 * mr) + 0.5;
                // The first three colours shade the disc. The fourth is kept for the dark patches
                // below, so the ramp needs four words.
                rgba c = along({moon[0], moon[1], moon[2]}, shade * 0.9);
                // The patches sit at fixed pixel offsets from the centre and do not scale with the
                // radius.
                const double m1 = std::hypot(x - mx - 8, y - my + 6);
                const double m2 = std::hypot(x - mx + 10, y - my - 9);
                const double m3 = std::hypot(x - mx - 4, y - my - 14);
                if (m1 < 7 || m2 < 5 || m3 < 4) {
                    c = lerp(c, moon[3], 0.55);
                }
                picture.at(x, y) = c;
            } else if (d <= mr * 2.2) {
                rgba halo = glow;
                // Falls in a straight line from the glow's own alpha at the rim to 0 at 2.2 radii,
                // with half left at 1.6 radii.
                halo.a = static_cast<std::uint8_t>(glow.a * (1.0 - (d - mr) / (mr * 1.2)));
                if (halo.a != 0) {
                    put_over(picture, x, y, halo);
                }
            }
        }
    }
}

// The smooth layers painted so far (the night sky's gradient, the moon and its
// halo) dithered to what the 16-bit screen shows, so they keep their slopes
// there instead of breaking into rings and bands.
void dither_for_16bit(image &picture)
{
    for (int y = 0; y < picture.h; ++y) {
        for (int x = 0; x < picture.w; ++x) {
            picture.at(x, y) = dithered_16bit(picture.at(x, y), x, y);
        }
    }
}

// A ridge of hills from `key`: colour, base row, height, roughness, seed.
void paint_ridge(image &picture, const text_section &t, const std::string &key, rgba sky_low)
{
    // The text must give five words; at() throws when one is missing.
    const auto words = t.words(key);
    const rgba c = parse_colour(words.at(0));
    const int base = std::stoi(words.at(1));
    const int height = std::stoi(words.at(2));
    const auto profile =
        ridge_profile(picture.w, std::stod(words.at(3)), static_cast<std::uint32_t>(std::stoi(words.at(4))));
    for (int x = 0; x < picture.w; ++x) {
        // With base 200, height 40 and a profile value of 0.5 the crest lies on row 180.
        const int top = base - static_cast<int>(profile[static_cast<std::size_t>(x)] * height);
        // Filled down to the bottom of the picture, so whatever stands in front has to be painted
        // later. The one crest row is tinted towards the sky.
        for (int y = std::max(0, top); y < picture.h; ++y) {
            picture.at(x, y) = y == top ? lerp(c, sky_low, 0.35) : c;
        }
    }
}

// x counts from the castle's left edge, and h upwards from its base line.
struct tower {
    int x;
    int w;
    int h;
    bool roof;
};

// Painted in this order, and they overlap: the third tower stands inside the second's span of 20
// to 80 and covers the windows already painted there.
constexpr std::array<tower, 6> castle_towers = {{{0, 22, 70, true},
                                                 {20, 60, 46, false},
                                                 {34, 24, 92, true},
                                                 {78, 20, 64, true},
                                                 {96, 40, 34, false},
                                                 {132, 16, 52, true}}};

// A pointed roof with a flag, or battlements.
void paint_tower_top(image &picture, const tower &tw, int x0, int top, rgba body)
{
    if (!tw.roof) {
        // Blocks 3 wide and 4 high, with gaps of 3 between them.
        for (int cx = x0; cx < x0 + tw.w; cx += 6) {
            fill_rect(picture, cx, top - 4, cx + 3, top, body);
        }
        return;
    }
    const int peak = tw.w + 8;
    for (int r = 0; r < peak; ++r) {
        // Widens evenly from the tip down to just past the walls. For a tower 22 wide the roof has
        // 30 rows, and on the lowest one half is 13, which overhangs the wall by 2 pixels on each
        // side.
        const int half = (r * (tw.w / 2 + 3)) / peak;
        fill_rect(picture, x0 + tw.w / 2 - half, top - peak + r, x0 + (tw.w + 1) / 2 + half,
                  top - peak + r + 1, body);
    }
    fill_rect(picture, x0 + tw.w / 2, top - peak - 6, x0 + tw.w / 2 + 1, top - peak, body);   // flag pole
    fill_rect(picture, x0 + tw.w / 2 + 1, top - peak - 6, x0 + tw.w / 2 + 6, top - peak - 3, body);
}

void paint_castle(image &picture, const text_section &t)
{
    const int bx = static_cast<int>(t.num("castle", 0));
    const int by = static_cast<int>(t.num("castle", 1));
    const rgba body = colour_of(t, "castle_body");
    const rgba window = colour_of(t, "castle_window");
    for (const auto &tw : castle_towers) {
        const int x0 = bx + tw.x;
        const int top = by - tw.h;
        // Runs 30 rows below the base line, to be covered by the near ridge and the ground painted
        // afterwards.
        fill_rect(picture, x0, top, x0 + tw.w, by + 30, body);
        paint_tower_top(picture, tw, x0, top, body);
        for (int wy = top + 10; wy < by - 6; wy += 16) {
            // Keeps windows clear of the side walls: a tower 24 wide gets columns at 5 and 16, one
            // 22 wide only the column at 5.
            for (int wx = x0 + 5; wx + 3 < x0 + tw.w - 3; wx += 11) {
                fill_rect(picture, wx, wy, wx + 3, wy + 5, window);
                // One pixel over the middle gives the window a pointed top.
                picture.set(wx + 1, wy - 1, window);
            }
        }
    }
}

// The ground, darkening towards the bottom (dithered for the 16-bit screen),
// speckled except under the menu lines.
void paint_ground(image &picture, const text_section &t, rgba sky_low)
{
    const auto ground = ramp_of(t, "ground");
    const rgba speck = colour_of(t, "ridge_near");
    const int ground_top = static_cast<int>(t.num("ground_top"));
    const int calm = static_cast<int>(t.num("calm_from"));
    for (int y = ground_top; y < picture.h; ++y) {
        for (int x = 0; x < picture.w; ++x) {
            rgba c = along(ground,
                           static_cast<double>(y - ground_top) / static_cast<double>(picture.h - ground_top));
            // A fixed pattern instead of random numbers: 13 and 29 share no factor, so any 29
            // neighbouring pixels of a row hold exactly one speck. From calm_from down there are
            // none.
            if (y < calm && ((x * 13 + y * 7) % 29 == 0)) {
                c = lerp(c, speck, 0.9);
            }
            if (y == ground_top) {
                c = lerp(c, sky_low, 0.3);
            }
            // Dithered here because the ground is painted after dither_for_16bit has run.
            picture.at(x, y) = dithered_16bit(c, x, y);
        }
    }
}

// Tufts of grass along the edge of the ground.
void paint_grass(image &picture, const text_section &t, rgba sky_low)
{
    const int ground_top = static_cast<int>(t.num("ground_top"));
    // The shift gives the grass a sequence of its own while both still follow the one seed in the
    // text.
    xorshift32 noise(static_cast<std::uint32_t>(t.num("star_seed")) + 7u);
    const rgba tuft = lerp(ramp_of(t, "ground")[0], sky_low, 0.45);
    for (int x = 0; x < picture.w; ++x) {
        // About one column in five grows a blade, 1 to 4 pixels high, upwards from the row above
        // the ground.
        if (below(noise, 5) != 0) {
            continue;
        }
        const int height = 1 + below(noise, 4);
        for (int k = 1; k <= height; ++k) {
            picture.set(x, ground_top - k, k == height ? lerp(tuft, sky_low, 0.3) : tuft);
        }
    }
}

// The hero on the ground, looking towards the castle, at the pixel size the
// source gives (1: the same pixels as the logo, the moon and the scene).
void place_hero(image &picture, const text_section &t, const image &hero)
{
    const auto words = t.words("hero");
    // The hero is drawn facing right, so only the word "left" flips it; any other word leaves it
    // as it is.
    const image figure = scaled(words.at(2) == "left" ? mirrored(hero) : hero, std::stoi(words.at(3)));
    blit(picture, figure, std::stoi(words.at(0)), std::stoi(words.at(1)));
}

// The blade from x0 + 30 to its point at x1, a fuller along its middle.
void paint_blade(image &layer, const std::vector<rgba> &steel, int x0, int x1, int cy)
{
    const int half = 4;
    const int point = 26;
    for (int x = x0 + 30; x <= x1; ++x) {
        // Over the last 26 columns the half height shrinks to 0: 13 columns before the tip it is 4
        // * 13 / 26 = 2, which makes 5 rows, and the tip itself is a single row.
        const int hh = x > x1 - point ? (half * (x1 - x)) / point : half;
        for (int y = cy - hh; y <= cy + hh; ++y) {
            // The tests below run from weak to strong, each replacing the colour before it. They
            // use four steel colours.
            rgba c = steel[1];
            if (y == cy - hh) {
                c = steel[0];
            } else if (y > cy) {
                c = steel[2];
            }
            // Left out near the tip, where a dark row would take up too much of the little height
            // left.
            if (y == cy + hh && hh > 1) {
                c = steel[3];
            }
            if (y == cy && x < x1 - point) {
                c = steel[0];   // the fuller catches the light
            }
            layer.set(x, y, c);
        }
    }
}

// Grip, guard and pommel, left of the blade.
void paint_hilt(image &layer, const text_section &t, int x0, int cy, rgba line)
{
    const auto gold = ramp_of(t, "sword_gold");
    const rgba grip = colour_of(t, "sword_grip");
    // Counted from x0, the grip fills columns 6 to 23 and the guard 24 to 29, and paint_blade
    // starts at 30, so these numbers have to change together.
    for (int x = x0 + 6; x < x0 + 24; ++x) {
        for (int y = cy - 2; y <= cy + 2; ++y) {
            // Every third diagonal is darker, which reads as a wound grip.
            layer.set(x, y, (x + y) % 3 != 0 ? grip : lerp(grip, line, 0.4));
        }
    }
    for (int x = x0 + 24; x < x0 + 30; ++x) {
        for (int y = cy - 14; y <= cy + 14; ++y) {
            layer.set(x, y, x == x0 + 24 ? gold[0] : x >= x0 + 28 ? gold[2] : gold[1]);
        }
    }
    for (int y = -4; y <= 4; ++y) {
        for (int x = -4; x <= 4; ++x) {
            // A bound of 17 keeps the offset (4, 1) and drops (3, 3), which gives a round knob.
            // Painted last, it covers the start of the grip.
            if (x * x + y * y <= 17) {
                layer.set(x0 + 3 + x, cy + y, x + y < -1 ? gold[0] : x + y > 2 ? gold[2] : gold[1]);
            }
        }
    }
}

// A long sword under the logo, hilt on the left, outlined like the sprites.
void draw_title_sword(image &picture, const text_section &t)
{
    const auto words = t.words("sword");
    const int x0 = std::stoi(words.at(0));
    const int x1 = std::stoi(words.at(1));
    const int cy = std::stoi(words.at(2));
    const rgba line = colour_of(t, "logo_line");
    // A see-through layer of its own, because outlined only draws on see-through pixels beside
    // opaque ones and the title behind is already filled.
    image layer(picture.w, picture.h);
    paint_blade(layer, ramp_of(t, "sword_steel"), x0, x1, cy);
    paint_hilt(layer, t, x0, cy, line);
    blit(picture, outlined(layer, line), 0, 0);
}

// Twinkles around the logo, from groups of four words: x y which-sparkle scale.
void place_twinkles(image &picture, const text_section &t, const image &sparkles)
{
    const auto words = t.words("twinkles");
    // A last group with fewer than four words is ignored: ten words give two twinkles.
    for (std::size_t i = 0; i + 3 < words.size(); i += 4) {
        const image twinkle = sparkle_picture(sparkles, std::stoi(words[i + 2]));
        blit(picture, scaled(twinkle, std::stoi(words[i + 3])), std::stoi(words[i]), std::stoi(words[i + 1]));
    }
}

// ---------------------------------------------------------------------------
// The options screen's layers
// ---------------------------------------------------------------------------

// The frame's outer rectangle, its border width and its four shades (lit, body, shaded, dark line).
struct menu_frame {
    int x, y, w, h;
    int border;
    // The bevel, studs, lines and brackets all pick from these by index 0 to 3, so four colours
    // are needed.
    std::vector<rgba> shades;
};

// A diagonal lattice over the base colour, with a dot in each diamond.
void paint_lattice(image &picture, const std::vector<rgba> &lattice, int cell)
{
    for (int y = 0; y < picture.h; ++y) {
        for (int x = 0; x < picture.w; ++x) {
            const int a = (x + y) % cell;
            // x - y can be negative, and % would then give a negative remainder. Adding a multiple
            // of cell larger than any y keeps it positive and changes nothing else: with cell =
            // 16, x - y = -2 gives 14.
            const int b = (x - y + 4 * cell * picture.h) % cell;
            if (a == 0 || b == 0) {
                picture.at(x, y) = lattice[0];
            } else if (a == cell / 2 && b == cell / 2) {
                picture.at(x, y) = lattice[1];
            }
        }
    }
}

// The bevel's shade at `d` pixels in from the frame's outer edge: dark lines at
// both edges, lit on the upper/left outside and shaded inside, and the reverse.
std::size_t bevel_shade(int d, int border, bool upper_left)
{
    // With a border of 12, depths 0 and 11 are dark lines, 1 and 10 carry the light and shade, and
    // 2 to 9 are plain body.
    if (d == 0 || d == border - 1) {
        return 3;
    }
    if (d == 1) {
        return upper_left ? 0 : 2;
    }
    if (d == border - 2) {
        return upper_left ? 2 : 0;
    }
    return 1;
}

// The bevelled frame and the panel inside it, a shade darker towards its
// middle (dithered for the 16-bit screen).
void paint_frame(image &picture, const menu_frame &f, rgba panel, rgba base, rgba lattice_line)
{
    for (int y = f.y; y < f.y + f.h; ++y) {
        for (int x = f.x; x < f.x + f.w; ++x) {
            const int dx = std::min(x - f.x, f.x + f.w - 1 - x);
            const int dy = std::min(y - f.y, f.y + f.h - 1 - y);
            const int d = std::min(dx, dy);
            if (d < f.border) {
                // True when the nearest edge is the left or the upper one. In a corner where two
                // edges are equally near, one of these is enough.
                const bool upper_left = (dx == x - f.x && dx == d) || (dy == y - f.y && dy == d);
                picture.at(x, y) = f.shades[bevel_shade(d, f.border, upper_left)];
                continue;
            }
            const double cxn = static_cast<double>(x - f.x) / f.w - 0.5;
            const double cyn = static_cast<double>(y - f.y) / f.h - 0.5;
            // The panel colour at the centre, changing to the base colour outwards: the middle of
            // a side reaches 2.2 * 0.25 = 0.55, and the corners 1.1, held to 1.
            rgba c = lerp(panel, base, std::min(1.0, 2.2 * (cxn * cxn + cyn * cyn)));
            // Lets the lattice show faintly through the panel. It recognises the lines by their
            // exact colour, so paint_lattice must run first and the picture must not have been cut
            // to 16 bits yet.
            if (picture.at(x, y) == lattice_line) {
                c = lerp(c, lattice_line, 0.45);
            }
            picture.at(x, y) = dithered_16bit(c, x, y);
        }
    }
}

void paint_stud(image &picture, const menu_frame &f, int sx, int sy)
{
    for (int y = -4; y <= 4; ++y) {
        for (int x = -4; x <= 4; ++x) {
            const int r2 = x * x + y * y;
            if (r2 > 18) {
                continue;
            }
            // Beyond a squared distance of 12 lies the dark rim. Inside it the light comes from
            // the upper left.
            const std::size_t shade = r2 > 12 ? 3 : x + y < -2 ? 0 : x + y > 2 ? 2 : 1;
            picture.set(sx + x, sy + y, f.shades[shade]);
        }
    }
}

// Studs at the corners and along the sides, in the middle of the border.
void paint_studs(image &picture, const menu_frame &f)
{
    const int mid = f.border / 2;
    // Five studs each along the top and bottom, corners included.
    for (int i = 0; i <= 4; ++i) {
        paint_stud(picture, f, f.x + mid + i * (f.w - f.border) / 4, f.y + mid);
        paint_stud(picture, f, f.x + mid + i * (f.w - f.border) / 4, f.y + f.h - 1 - mid);
    }
    // Starts at 1 and stops before 4, since the corner studs are already there.
    for (int i = 1; i < 4; ++i) {
        paint_stud(picture, f, f.x + mid, f.y + mid + i * (f.h - f.border) / 4);
        paint_stud(picture, f, f.x + f.w - 1 - mid, f.y + mid + i * (f.h - f.border) / 4);
    }
}

// A thin line `inset` pixels inside the frame's outer edge.
void paint_inner_line(image &picture, const menu_frame &f, int inset)
{
    for (int x = f.x + inset; x < f.x + f.w - inset; ++x) {
        picture.set(x, f.y + inset, f.shades[2]);
        picture.set(x, f.y + f.h - 1 - inset, f.shades[2]);
    }
    for (int y = f.y + inset; y < f.y + f.h - inset; ++y) {
        picture.set(f.x + inset, y, f.shades[2]);
        picture.set(f.x + f.w - 1 - inset, y, f.shades[2]);
    }
}

// An L-shaped bracket in each corner of the inner line, with a small diamond
// where its arms meet.
void paint_brackets(image &picture, const menu_frame &f, int inset, int arm)
{
    for (int corner = 0; corner < 4; ++corner) {
        // Odd corners are on the right, and corners 2 and 3 at the bottom. sx and sy point from
        // the corner inwards, so one set of offsets serves all four.
        const int sx = corner % 2 != 0 ? -1 : 1;
        const int sy = corner / 2 != 0 ? -1 : 1;
        const int cx = corner % 2 != 0 ? f.x + f.w - 1 - inset : f.x + inset;
        const int cy = corner / 2 != 0 ? f.y + f.h - 1 - inset : f.y + inset;
        for (int k = -1; k < arm; ++k) {
            // Each arm is three pixels thick, 1 to 3 pixels inside the line: lit on the outer
            // side, then body, then dark.
            for (int t = -1; t <= 1; ++t) {
                const rgba c = t == -1 ? f.shades[0] : t == 0 ? f.shades[1] : f.shades[3];
                picture.set(cx + sx * k, cy + sy * (2 + t), c);
                picture.set(cx + sx * (2 + t), cy + sy * k, c);
            }
        }
        // Drawn after the arms to cover their crossing. Its light stays at the upper left in all
        // four corners, while the shading of the arms turns with the corner.
        for (int dy = -3; dy <= 3; ++dy) {
            for (int dx = -3; dx <= 3; ++dx) {
                const int d = std::abs(dx) + std::abs(dy);
                if (d <= 3) {
                    picture.set(cx + sx * 2 + dx, cy + sy * 2 + dy,
                                d == 3 ? f.shades[3] : (dx + dy < 0 ? f.shades[0] : f.shades[1]));
                }
            }
        }
    }
}

// A calm band across the top for the title line, edged below.
void paint_calm_band(image &picture, const text_section &m, const menu_frame &f)
{
    const int calm = static_cast<int>(m.num("calm_rows"));
    fill_rect(picture, 0, 0, picture.w, calm, colour_of(m, "band"));
    fill_rect(picture, 0, calm, picture.w, calm + 1, f.shades[2]);
    fill_rect(picture, 0, calm + 1, picture.w, calm + 2, f.shades[3]);
}

// ---------------------------------------------------------------------------
// The block's faces
// ---------------------------------------------------------------------------

// The top face: a lit front edge, a shaded back, scattered specks.
rgba box_top_colour(const std::vector<rgba> &top, int x, int y, int w, int top_rows)
{
    // The first test that holds decides, so edge rows beat specks and specks beat the side
    // columns. Row 0 has no case of its own because outline_box paints over it.
    if (y == 1) {
        return top[0];
    }
    if (y == top_rows - 2) {
        return top[2];
    }
    if (y == top_rows - 1) {
        return top[3];
    }
    if ((x * 7 + y * 3) % 11 == 0) {
        return top[2];
    }
    if (x == 1) {
        return top[0];
    }
    if (x == w - 2) {
        return top[2];
    }
    return top[1];
}

// The front face: a bevelled edge around a sunken middle panel, whose upper
// and left edges lie in shadow and lower and right edges in light.
rgba box_front_colour(const std::vector<rgba> &front, int x, int fy, int w, int fh)
{
    rgba c = front[1];
    if (fy == 0 || x == 1) {
        c = front[0];
    } else if (fy >= fh - 2 || x >= w - 2) {
        c = front[2];
    } else if (fy == fh - 3 && x > 1) {
        c = front[2];
    }
    // The panel leaves 5 columns free on each side, 5 rows above and 6 below, and replaces the
    // bevel colour chosen so far.
    const int px0 = 5;
    const int px1 = w - 6;
    const int py0 = 5;
    const int py1 = fh - 7;
    if (x >= px0 && x <= px1 && fy >= py0 && fy <= py1) {
        if (fy == py0 || x == px0) {
            c = front[3];
        } else if (fy == py1 || x == px1) {
            c = front[0];
        } else if (fy == py0 + 1 || x == px0 + 1) {
            c = front[2];
        }
    }
    return c;
}

// Pits in the front face, each a shaded pixel with a lit one below-right.
void add_pits(image &picture, const text_section &s, const std::vector<rgba> &front, int top_rows)
{
    xorshift32 noise(static_cast<std::uint32_t>(s.num("seed")));
    for (int i = 0; i < static_cast<int>(s.num("pits")); ++i) {
        // Keeps pits 3 columns from either side, and low enough room for the lit pixel at (x + 1,
        // y + 1). The block must be wider than 6 and its front higher than 7 rows, or below gets
        // no valid range.
        const int x = 3 + below(noise, picture.w - 6);
        const int y = top_rows + 3 + below(noise, picture.h - top_rows - 7);
        // A pit is placed only where both pixels still have the plain front colour, so it cannot
        // damage an edge or an earlier pit. The number in the text therefore counts tries, not
        // pits.
        if (picture.at(x, y) == front[1] && picture.at(x + 1, y + 1) == front[1]) {
            picture.at(x, y) = front[2];
            picture.at(x + 1, y + 1) = front[0];
        }
    }
}

// The outline round the block, its top corners rounded off.
void outline_box(image &picture, rgba line)
{
    for (int y = 0; y < picture.h; ++y) {
        picture.at(0, y) = line;
        picture.at(picture.w - 1, y) = line;
    }
    for (int x = 0; x < picture.w; ++x) {
        picture.at(x, 0) = line;
        picture.at(x, picture.h - 1) = line;
    }
    // Cleared to see-through after the lines are drawn, as both lines run through the corners.
    picture.at(0, 0) = {};
    picture.at(picture.w - 1, 0) = {};
}

}   // namespace

image sparkle_picture(const image &sparkles, int which)
{
    // A number outside 0 to 3 gives an empty picture, because cropped returns see-through pixels
    // off its source.
    return cropped(sparkles, 0, which * sparkle_size, sparkle_size, sparkle_size);
}

image render_box(const text_source &scenery)
{
    const auto &s = scenery.section("box");
    const int w = static_cast<int>(s.num("size", 0));
    const int h = static_cast<int>(s.num("size", 1));
    const int top_rows = static_cast<int>(s.num("top_rows"));
    const auto top = ramp_of(s, "top");
    const auto front = ramp_of(s, "front");
    image picture(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The front face gets its rows counted from its own top, so both faces can be worked
            // out from 0.
            picture.at(x, y) = y < top_rows ? box_top_colour(top, x, y, w, top_rows)
                                            : box_front_colour(front, x, y - top_rows, w, h - top_rows);
        }
    }
    // The pits look for the plain front colour, so the faces have to be complete first.
    add_pits(picture, s, front, top_rows);
    outline_box(picture, colour_of(s, "outline"));
    return picture;
}

image render_sparkles(const text_source &scenery)
{
    std::map<char, rgba> legend;
    for (const auto &line : scenery.section("sparkle-legend").lines) {
        const auto words = split(line);
        // The first character of the first word is the key; a letter listed twice keeps its last
        // colour.
        legend[words.at(0)[0]] = parse_colour(words.at(1));
    }
    image picture(sparkle_size, sparkle_size * sparkle_pictures);
    for (int i = 0; i < sparkle_pictures; ++i) {
        const auto &rows = scenery.section("sparkle " + std::to_string(i)).lines;
        // Short or missing rows leave see-through pixels, and anything beyond 8 by 8 is ignored.
        for (int y = 0; y < sparkle_size && y < static_cast<int>(rows.size()); ++y) {
            const std::string &row = rows[static_cast<std::size_t>(y)];
            for (int x = 0; x < sparkle_size && x < static_cast<int>(row.size()); ++x) {
                const char letter = row[static_cast<std::size_t>(x)];
                if (letter != '.') {
                    // A letter that the legend lacks throws here instead of drawing a wrong
                    // colour.
                    picture.at(x, i * sparkle_size + y) = legend.at(letter);
                }
            }
        }
    }
    return picture;
}

image render_title(const text_source &scenery, const text_source &font, const image &hero,
                   const image &sparkles)
{
    const auto &t = scenery.section("title");
    image picture(static_cast<int>(t.num("size", 0)), static_cast<int>(t.num("size", 1)));
    const auto sky = ramp_of(t, "sky");
    paint_sky(picture, t, sky);
    paint_moon(picture, t);
    // Has to come after the moon and its halo and before the stars: the layers up to here are
    // smooth, while a star's single pixel should keep one plain colour.
    dither_for_16bit(picture);
    paint_stars(picture, t);
    paint_ridge(picture, t, "ridge_far", sky.back());
    // Between the two ridges, so the far hills lie behind the castle and the near ones cover its
    // foot.
    paint_castle(picture, t);
    paint_ridge(picture, t, "ridge_near", sky.back());
    paint_ground(picture, t, sky.back());
    paint_grass(picture, t, sky.back());
    place_hero(picture, t, hero);
    draw_title_sword(picture, t);
    draw_logo(picture, t, font);
    place_twinkles(picture, t, sparkles);
    // Brings the flat and blended colours of the later layers to 16-bit levels. Pixels dithered
    // earlier already sit on such levels and do not change.
    keep_to_16bit(picture);
    return picture;
}

image render_menu(const text_source &scenery)
{
    const auto &m = scenery.section("menu");
    const rgba base = colour_of(m, "base");
    const auto lattice = ramp_of(m, "lattice");
    const menu_frame frame{static_cast<int>(m.num("frame_at", 0)), static_cast<int>(m.num("frame_at", 1)),
                           static_cast<int>(m.num("frame_at", 2)), static_cast<int>(m.num("frame_at", 3)),
                           static_cast<int>(m.num("frame_width")), ramp_of(m, "frame")};
    // Places the inner line and its brackets 8 pixels inside the panel, clear of the border.
    const int inset = frame.border + 8;
    image picture(static_cast<int>(m.num("size", 0)), static_cast<int>(m.num("size", 1)), base);
    paint_lattice(picture, lattice, static_cast<int>(m.num("cell")));
    // Reads the lattice back from the picture, so it follows paint_lattice directly; the studs,
    // line and brackets then go on top of the finished frame.
    paint_frame(picture, frame, colour_of(m, "panel"), base, lattice[0]);
    paint_studs(picture, frame);
    paint_inner_line(picture, frame, inset);
    paint_brackets(picture, frame, inset, static_cast<int>(m.num("bracket")));
    // Last of the layers, so it covers any lattice or frame in the rows kept for the title line.
    paint_calm_band(picture, m, frame);
    keep_to_16bit(picture);
    return picture;
}

}   // namespace art
