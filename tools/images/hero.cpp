#include "hero.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <utility>

namespace art {
namespace {

// ---------------------------------------------------------------------------
// Geometry
// ---------------------------------------------------------------------------

struct vec2 {
    double x = 0;
    double y = 0;
};

vec2 operator+(vec2 a, vec2 b)
{
    return {a.x + b.x, a.y + b.y};
}

vec2 operator-(vec2 a, vec2 b)
{
    return {a.x - b.x, a.y - b.y};
}

vec2 operator*(vec2 a, double k)
{
    return {a.x * k, a.y * k};
}

double length(vec2 a)
{
    return std::hypot(a.x, a.y);
}

// Pose angles are in degrees: 0 points straight down, 90 forward (the way
// the hero faces), 180 straight up, negative values point backwards.
vec2 dir(double degrees)
{
    const double radians = degrees * std::numbers::pi / 180.0;
    return {std::sin(radians), std::cos(radians)};
}

double angle_of(vec2 v)
{
    return std::atan2(v.x, v.y) * 180.0 / std::numbers::pi;
}

// ---------------------------------------------------------------------------
// The rig and the poses, as the source gives them
// ---------------------------------------------------------------------------

// Bone lengths and shape radii, in pixels.
struct rig_sizes {
    double thigh, shin, torso, upper_arm, forearm, shoulder_drop, neck, foot;
    double r_thigh, r_shin, r_boot, r_upper_arm, r_forearm, r_hand, r_chest, r_waist, r_neck;
    double blade, grip, guard, r_blade, r_blade_tip;
    double skirt, belt;
    int sole_row;   // the picture row grounded poses stand on

    explicit rig_sizes(const text_section &s)
        : thigh(s.num("thigh")), shin(s.num("shin")), torso(s.num("torso")), upper_arm(s.num("upper_arm")),
          forearm(s.num("forearm")), shoulder_drop(s.num("shoulder_drop")), neck(s.num("neck")),
          foot(s.num("foot")), r_thigh(s.num("r_thigh")), r_shin(s.num("r_shin")), r_boot(s.num("r_boot")),
          r_upper_arm(s.num("r_upper_arm")), r_forearm(s.num("r_forearm")), r_hand(s.num("r_hand")),
          r_chest(s.num("r_chest")), r_waist(s.num("r_waist")), r_neck(s.num("r_neck")),
          blade(s.num("blade")), grip(s.num("grip")), guard(s.num("guard")), r_blade(s.num("r_blade")),
          r_blade_tip(s.num("r_blade_tip")), skirt(s.num("skirt")), belt(s.num("belt")),
          sole_row(static_cast<int>(s.num("sole_row")))
    {
    }
};

// The angles of one arm or leg: upper bone, lower bone, and the foot.
struct limb_angles {
    double upper = 0;
    double lower = 0;
    double foot = 90;
};

struct pose {
    vec2 root;             // the hip
    bool ground = false;   // stands on the sole row; root.y is then found by measuring
    double lean = 0;
    vec2 head;   // the head's shift from where the neck puts it
    limb_angles arm_far, arm_near, leg_far, leg_near;
    double sword = 0;
    bool sword_back = false;   // drawn behind the body
    bool two_hands = false;
    double tail = -70;   // headband tails: direction, wave phase, length
    double wave = 0;
    double tail_len = 13;
    bool blink = false;
    std::optional<double> smear_from;   // the sword angle a strike's smear starts at
};

// A free root row until measured; grounded poses start here.
constexpr double ground_root_row = 38;

limb_angles read_limb(const text_section &s, const char *key)
{
    const auto words = s.words(key);
    limb_angles limb;
    limb.upper = std::stod(words.at(0));
    limb.lower = std::stod(words.at(1));
    if (words.size() > 2) {
        limb.foot = std::stod(words[2]);
    }
    return limb;
}

void read_sword(const text_section &s, pose &p)
{
    const auto words = s.words("sword");
    p.sword = std::stod(words.at(0));
    for (std::size_t i = 1; i < words.size(); ++i) {
        if (words[i] == "back") {
            p.sword_back = true;
        } else if (words[i] == "front") {
            p.sword_back = false;
        } else if (words[i] == "two-handed") {
            p.two_hands = true;
        } else {
            throw std::runtime_error("[" + s.name + "] unknown sword word " + words[i]);
        }
    }
}

pose read_pose(const text_section &s)
{
    pose p;
    const auto root = s.words("root");
    p.root.x = std::stod(root.at(0));
    p.ground = root.at(1) == "ground";
    p.root.y = p.ground ? ground_root_row : std::stod(root.at(1));
    p.lean = s.num("lean");
    if (s.has("head")) {
        p.head = {s.num("head", 0), s.num("head", 1)};
    }
    p.arm_far = read_limb(s, "armF");
    p.arm_near = read_limb(s, "armN");
    p.leg_far = read_limb(s, "legF");
    p.leg_near = read_limb(s, "legN");
    read_sword(s, p);
    p.tail = s.num("tail", 0);
    p.wave = s.num("tail", 1);
    if (s.words("tail").size() > 2) {
        p.tail_len = s.num("tail", 2);
    }
    p.blink = s.has("eyes") && s.words("eyes").at(0) == "closed";
    if (s.has("smear")) {
        p.smear_from = s.num("smear");
    }
    return p;
}

// ---------------------------------------------------------------------------
// The canvas: shapes painted as parts, then lit and outlined
// ---------------------------------------------------------------------------

// Parts belong to groups (one limb, the torso, the head...) that are lit as one
// shape and outlined against each other; a part is one material in its group.
struct canvas_part {
    int group;
    const std::vector<rgba> *ramp;   // shaded material, or null for the head map's own colours
    int shade_shift;                 // darker by this many steps (the far side of the body)
};

constexpr std::array<std::pair<int, int>, 4> beside = {{{1, 0}, {-1, 0}, {0, 1}, {0, -1}}};

class canvas {
public:
    canvas(int w, int h)
        : w(w), h(h), part_at(static_cast<std::size_t>(w * h), -1),
          map_colour(static_cast<std::size_t>(w * h))
    {
    }

    // Starts a new group, in front of every earlier one.
    void begin_group()
    {
        ++group;
    }

    // A new part of the present group; returns its id.
    int add_part(const std::vector<rgba> *ramp, int shade_shift = 0)
    {
        parts.push_back({group, ramp, shade_shift});
        return static_cast<int>(parts.size()) - 1;
    }

    // A capsule from a to b whose radius runs from ra to rb.
    void capsule(int id, vec2 a, vec2 b, double ra, double rb)
    {
        const int x0 = static_cast<int>(std::floor(std::min(a.x - ra, b.x - rb))) - 1;
        const int x1 = static_cast<int>(std::ceil(std::max(a.x + ra, b.x + rb))) + 1;
        const int y0 = static_cast<int>(std::floor(std::min(a.y - ra, b.y - rb))) - 1;
        const int y1 = static_cast<int>(std::ceil(std::max(a.y + ra, b.y + rb))) + 1;
        const vec2 ab = b - a;
        const double len2 = ab.x * ab.x + ab.y * ab.y;
        for (int y = std::max(0, y0); y <= std::min(h - 1, y1); ++y) {
            for (int x = std::max(0, x0); x <= std::min(w - 1, x1); ++x) {
                const vec2 p{x + 0.5, y + 0.5};
                double t = len2 > 0 ? ((p.x - a.x) * ab.x + (p.y - a.y) * ab.y) / len2 : 0;
                t = std::clamp(t, 0.0, 1.0);
                const vec2 closest = a + ab * t;
                if (length(p - closest) <= ra + (rb - ra) * t) {
                    put(x, y, id);
                }
            }
        }
    }

    // A filled polygon, by the even-odd rule at pixel centres.
    void polygon(int id, const std::vector<vec2> &points)
    {
        double ymin = 1e9;
        double ymax = -1e9;
        for (const vec2 p : points) {
            ymin = std::min(ymin, p.y);
            ymax = std::max(ymax, p.y);
        }
        for (int y = std::max(0, static_cast<int>(ymin)); y <= std::min(h - 1, static_cast<int>(ymax) + 1);
             ++y) {
            for (int x = 0; x < w; ++x) {
                if (inside_polygon(points, x + 0.5, y + 0.5)) {
                    put(x, y, id);
                }
            }
        }
    }

    // A pixel map whose letters the legend colours ('.' is empty), top-left at (x, y).
    void stamp(int id, const std::vector<std::string> &rows, const std::map<char, rgba> &legend, int x, int y)
    {
        for (std::size_t row = 0; row < rows.size(); ++row) {
            for (std::size_t column = 0; column < rows[row].size(); ++column) {
                const char letter = rows[row][column];
                if (letter == '.') {
                    continue;
                }
                const auto colour = legend.find(letter);
                if (colour == legend.end()) {
                    throw std::runtime_error(std::string("no colour for map letter ") + letter);
                }
                const int px = x + static_cast<int>(column);
                const int py = y + static_cast<int>(row);
                if (put(px, py, id)) {
                    map_colour[index(px, py)] = colour->second;
                }
            }
        }
    }

    // The lowest row the part covers, -1 if none.
    int lowest_row_of(int id) const
    {
        for (int y = h - 1; y >= 0; --y) {
            for (int x = 0; x < w; ++x) {
                if (part_at[index(x, y)] == id) {
                    return y;
                }
            }
        }
        return -1;
    }

    // The finished picture: every part lit, lines where a group in front
    // begins, and the whole silhouette outlined.
    image resolve(rgba outline) const
    {
        image out(w, h);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                if (part_at[index(x, y)] >= 0) {
                    out.at(x, y) = colour_at(x, y, outline);
                }
            }
        }
        return outlined(out, outline);
    }

private:
    static bool inside_polygon(const std::vector<vec2> &points, double sx, double sy)
    {
        bool in = false;
        for (std::size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
            const vec2 a = points[i];
            const vec2 b = points[j];
            if ((a.y > sy) != (b.y > sy) && sx < (b.x - a.x) * (sy - a.y) / (b.y - a.y) + a.x) {
                in = !in;
            }
        }
        return in;
    }

    std::size_t index(int x, int y) const
    {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x);
    }

    bool put(int x, int y, int id)
    {
        if (x < 0 || y < 0 || x >= w || y >= h) {
            return false;
        }
        part_at[index(x, y)] = id;
        return true;
    }

    int group_at(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= w || y >= h) {
            return 0;
        }
        const int id = part_at[index(x, y)];
        return id < 0 ? 0 : parts[static_cast<std::size_t>(id)].group;
    }

    rgba colour_at(int x, int y, rgba outline) const
    {
        const canvas_part &part = parts[static_cast<std::size_t>(part_at[index(x, y)])];
        // A line where a shape in front of this one begins.
        for (const auto &[dx, dy] : beside) {
            if (group_at(x + dx, y + dy) > part.group) {
                return outline;
            }
        }
        if (part.ramp == nullptr) {
            return map_colour[index(x, y)];
        }
        const int shade =
            std::min(shade_at(x, y, part.group) + part.shade_shift, static_cast<int>(part.ramp->size()) - 1);
        return (*part.ramp)[static_cast<std::size_t>(shade)];
    }

    // Light from the upper left: 0 lit rim, 1 body colour, 2 shaded rim, 3 the deepest shade.
    int shade_at(int x, int y, int g) const
    {
        auto in = [&](int dx, int dy) { return group_at(x + dx, y + dy) == g; };
        const bool lit = !in(-1, -1) || (!in(-1, 0) && !in(0, -1));
        const bool dark = !in(1, 1) || !in(1, 0) || !in(0, 1);
        const bool dim = !in(2, 2) || !in(2, 1) || !in(1, 2);
        int shade = 1;
        if (dark && !lit) {
            shade = 2;
        } else if (lit && !dark) {
            shade = 0;
        } else if (dim && !lit) {
            shade = 2;
        }
        if (dark && !lit && !in(1, 1) && !in(2, 2) && !in(0, 2) && !in(2, 0)) {
            shade = 3;
        }
        return shade;
    }

    int w;
    int h;
    std::vector<int> part_at;       // the part covering each pixel, -1 for none
    std::vector<rgba> map_colour;   // colours of the parts painted from a pixel map
    std::vector<canvas_part> parts;
    int group = 0;
};

// ---------------------------------------------------------------------------
// Painting a pose
// ---------------------------------------------------------------------------

// Everything the hero looks like: colours, rig sizes, the head maps.
struct hero_looks {
    palette colours;
    rig_sizes rig;
    std::map<char, rgba> legend;
    std::vector<std::string> head_open;
    std::vector<std::string> head_blink;
    vec2 head_anchor;
    vec2 knot;

    explicit hero_looks(const text_source &src) : colours(src.section("palette")), rig(src.section("rig"))
    {
        for (const auto &line : src.section("head-legend").lines) {
            const auto words = split(line);
            legend[words.at(0)[0]] = colours.colour(words.at(1), std::stoul(words.at(2)));
        }
        head_open = src.section("head-open").lines;
        head_blink = src.section("head-blink").lines;
        const auto &head = src.section("head");
        head_anchor = {head.num("anchor", 0), head.num("anchor", 1)};
        knot = {head.num("knot", 0), head.num("knot", 1)};
    }
};

// Two-bone reach: the elbow for a hand at target, bending downwards.
vec2 elbow_for(vec2 shoulder, vec2 target, double a, double b)
{
    const vec2 d = target - shoulder;
    const double dist = std::clamp(length(d), 1e-3, a + b - 1e-3);
    const double cos_s = std::clamp((a * a + dist * dist - b * b) / (2 * a * dist), -1.0, 1.0);
    const double base = angle_of(d);
    const double s = std::acos(cos_s) * 180.0 / std::numbers::pi;
    return shoulder + dir(base + s) * a;
}

// Where the pose puts the rig's joints in the picture.
struct joints {
    vec2 hip, up, neck;
    vec2 shoulder_near, shoulder_far, hip_near, hip_far;
    vec2 elbow_near, hand_near, elbow_far, hand_far;
    vec2 sword;      // the blade's direction
    vec2 head_map;   // top-left corner of the head's pixel map
    vec2 knot;       // where the headband tails start
};

joints place_joints(const hero_looks &looks, const pose &p, int offset)
{
    const rig_sizes &rig = looks.rig;
    joints j;
    j.hip = p.root + vec2{static_cast<double>(offset), 0};
    j.up = {std::sin(p.lean * std::numbers::pi / 180), -std::cos(p.lean * std::numbers::pi / 180)};
    j.neck = j.hip + j.up * rig.torso;
    j.shoulder_near = j.neck - j.up * rig.shoulder_drop + vec2{1, 0};
    j.shoulder_far = j.neck - j.up * rig.shoulder_drop + vec2{-1.5, 0};
    j.hip_near = j.hip + vec2{1.5, 0};
    j.hip_far = j.hip + vec2{-1.5, 0};
    j.elbow_near = j.shoulder_near + dir(p.arm_near.upper) * rig.upper_arm;
    j.hand_near = j.elbow_near + dir(p.arm_near.lower) * rig.forearm;
    j.elbow_far = j.shoulder_far + dir(p.arm_far.upper) * rig.upper_arm;
    j.hand_far = j.elbow_far + dir(p.arm_far.lower) * rig.forearm;
    j.sword = dir(p.sword);
    if (p.two_hands) {
        j.hand_far = j.hand_near - j.sword * 2.5;
        j.elbow_far = elbow_for(j.shoulder_far, j.hand_far, rig.upper_arm, rig.forearm);
    }
    const vec2 head = j.neck + j.up * rig.neck + p.head;
    j.head_map = head - looks.head_anchor;
    j.knot = vec2{std::round(j.head_map.x), std::round(j.head_map.y)} + looks.knot + vec2{0.5, 0.5};
    return j;
}

// The headband's two tails, fluttering behind.
void paint_tails(canvas &cv, const hero_looks &looks, const pose &p, const joints &j)
{
    cv.begin_group();
    const int band = cv.add_part(&looks.colours.ramp("band"), 1);
    for (int tail = 0; tail < 2; ++tail) {
        vec2 a = j.knot;
        const double spread = tail == 0 ? 0 : 22;
        for (int segment = 0; segment < 4; ++segment) {
            const double wobble = 16 * std::sin((segment + p.wave + tail * 1.3) * 1.6);
            const vec2 b = a + dir(p.tail + spread + wobble) * (p.tail_len / 4);
            cv.capsule(band, a, b, 1.5 - 0.2 * segment, 1.3 - 0.2 * segment);
            a = b;
        }
    }
}

void paint_sword(canvas &cv, const hero_looks &looks, const joints &j)
{
    const rig_sizes &rig = looks.rig;
    cv.begin_group();
    const vec2 guard_at = j.hand_near + j.sword * (rig.r_hand + 0.5);
    const int grip = cv.add_part(&looks.colours.ramp("grip"));
    cv.capsule(grip, j.hand_near - j.sword * rig.grip, guard_at, 1.1, 1.1);
    const int blade = cv.add_part(&looks.colours.ramp("steel"));
    cv.capsule(blade, guard_at, guard_at + j.sword * rig.blade, rig.r_blade, rig.r_blade_tip);
    const int hilt = cv.add_part(&looks.colours.ramp("hilt"));
    const vec2 across = {j.sword.y, -j.sword.x};
    cv.capsule(hilt, guard_at - across * rig.guard, guard_at + across * rig.guard, 1.1, 1.1);
    const vec2 pommel = j.hand_near - j.sword * (rig.grip + 1);
    cv.capsule(hilt, pommel, pommel, 1.3, 1.3);
}

// A sleeved arm; the far one a shade darker.
void paint_arm(canvas &cv, const hero_looks &looks, vec2 shoulder, vec2 elbow, vec2 hand, int shade_shift)
{
    const rig_sizes &rig = looks.rig;
    cv.begin_group();
    const int sleeve = cv.add_part(&looks.colours.ramp("tunic"), shade_shift);
    const int skin = cv.add_part(&looks.colours.ramp("skin"), shade_shift);
    cv.capsule(sleeve, shoulder, elbow, rig.r_upper_arm, rig.r_upper_arm - 0.2);
    cv.capsule(skin, elbow, hand, rig.r_forearm, rig.r_forearm);
    cv.capsule(skin, hand, hand, rig.r_hand, rig.r_hand);
}

// A trousered, booted leg from the hip joint; returns the boot's part.
int paint_leg(canvas &cv, const hero_looks &looks, vec2 hip, const limb_angles &leg, int shade_shift)
{
    const rig_sizes &rig = looks.rig;
    cv.begin_group();
    const vec2 knee = hip + dir(leg.upper) * rig.thigh;
    const vec2 ankle = knee + dir(leg.lower) * rig.shin;
    const vec2 boot_top = knee + (ankle - knee) * 0.45;
    const int pants = cv.add_part(&looks.colours.ramp("pants"), shade_shift);
    const int boot = cv.add_part(&looks.colours.ramp("boots"), shade_shift);
    cv.capsule(pants, hip, knee, rig.r_thigh, rig.r_shin + 0.3);
    cv.capsule(pants, knee, boot_top, rig.r_shin + 0.3, rig.r_shin);
    cv.capsule(boot, boot_top, ankle, rig.r_shin + 0.4, rig.r_boot);
    cv.capsule(boot, ankle, ankle + dir(leg.foot) * rig.foot, rig.r_boot, rig.r_boot - 0.4);
    return boot;
}

// The tunic with its belt and skirt.
void paint_torso(canvas &cv, const hero_looks &looks, const joints &j)
{
    const rig_sizes &rig = looks.rig;
    cv.begin_group();
    const int tunic = cv.add_part(&looks.colours.ramp("tunic"));
    cv.capsule(tunic, j.hip, j.neck - j.up * 2.5, rig.r_waist, rig.r_chest);
    const vec2 side = {-j.up.y, j.up.x};
    const vec2 waist = j.hip + j.up * rig.belt;
    const vec2 hem = j.hip - j.up * rig.skirt;
    cv.polygon(tunic, {waist + side * (rig.r_waist + 0.5), waist - side * (rig.r_waist + 0.5),
                       hem - side * (rig.r_waist + 2.5), hem + side * (rig.r_waist + 2.5)});
    const int belt = cv.add_part(&looks.colours.ramp("belt"));
    const vec2 belt_side = side * (rig.r_waist + 1);
    cv.polygon(belt, {waist + belt_side + j.up * 1.0, waist - belt_side + j.up * 1.0,
                      waist - belt_side - j.up * 1.0, waist + belt_side - j.up * 1.0});
}

void paint_head(canvas &cv, const hero_looks &looks, const pose &p, const joints &j)
{
    const rig_sizes &rig = looks.rig;
    cv.begin_group();
    const int neck = cv.add_part(&looks.colours.ramp("skin"), 1);
    cv.capsule(neck, j.neck - j.up * 1.0, j.neck + j.up * (rig.neck + 1), rig.r_neck, rig.r_neck);
    const int face = cv.add_part(nullptr);
    cv.stamp(face, p.blink ? looks.head_blink : looks.head_open, looks.legend,
             static_cast<int>(std::round(j.head_map.x)), static_cast<int>(std::round(j.head_map.y)));
}

// The pose painted back to front; remembers the boots, which grounding measures.
struct painted_pose {
    canvas cv;
    int far_boot = -1;
    int near_boot = -1;
};

painted_pose paint_pose(const hero_looks &looks, const pose &p, int w, int h, int offset)
{
    const joints j = place_joints(looks, p, offset);
    painted_pose out{canvas(w, h)};
    canvas &cv = out.cv;
    paint_tails(cv, looks, p, j);
    if (p.sword_back) {
        paint_sword(cv, looks, j);
    }
    paint_arm(cv, looks, j.shoulder_far, j.elbow_far, j.hand_far, 1);
    out.far_boot = paint_leg(cv, looks, j.hip_far, p.leg_far, 1);
    paint_torso(cv, looks, j);
    out.near_boot = paint_leg(cv, looks, j.hip_near, p.leg_near, 0);
    paint_head(cv, looks, p, j);
    if (!p.sword_back) {
        paint_sword(cv, looks, j);
    }
    paint_arm(cv, looks, j.shoulder_near, j.elbow_near, j.hand_near, 0);
    return out;
}

// A grounded pose moved up or down so the lower boot's sole rests on the sole row.
pose grounded(const hero_looks &looks, pose p, int w, int h, int offset)
{
    const painted_pose painted = paint_pose(looks, p, w, h, offset);
    const int low =
        std::max(painted.cv.lowest_row_of(painted.far_boot), painted.cv.lowest_row_of(painted.near_boot));
    p.root.y += looks.rig.sole_row - low;
    return p;
}

// ---------------------------------------------------------------------------
// Effects over a painted pose
// ---------------------------------------------------------------------------

// The smear's shade at `depth` into a crescent `thick` pixels deep, `along`
// the way from its old end (0) to the blade (1): bright behind the blade,
// fading into the old end.
std::size_t smear_shade(double along, double depth, double thick)
{
    const double k = depth / std::max(1.0, thick);
    std::size_t shade = k < 0.4 ? 0 : k < 0.75 ? 1 : 2;
    if (along < 0.3) {
        shade = std::max<std::size_t>(shade, along < 0.15 ? 2 : 1);
    }
    return shade;
}

// The same direction as `angle`, turned by whole turns to within half a turn of `near`.
double turned_near(double angle, double near)
{
    while (angle < near - 180) {
        angle += 360;
    }
    while (angle > near + 180) {
        angle -= 360;
    }
    return angle;
}

// A pale arc left behind by the blade as it swung from angle `from` to `to`,
// drawn only where the picture is empty.
void add_smear(image &picture, const hero_looks &looks, const joints &j, double from, double to)
{
    const vec2 pivot = j.shoulder_near;
    const vec2 tip = j.hand_near + j.sword * (looks.rig.r_hand + 0.5 + looks.rig.blade);
    // kept a pixel clear of the top edge so the arc never looks cut off
    const double r_out = std::min(length(tip - pivot) + 2.0, pivot.y - 1.5);
    const double r_in = std::max(4.0, r_out - 12.0);
    const auto &ramp = looks.colours.ramp("smear");
    const double lo = std::min(from, to);
    const double hi = std::max(from, to);
    for (int y = 0; y < picture.h; ++y) {
        for (int x = 0; x < picture.w; ++x) {
            if (picture.at(x, y).a != 0) {
                continue;
            }
            const vec2 v = vec2{x + 0.5, y + 0.5} - pivot;
            const double r = length(v);
            if (r < r_in || r > r_out) {
                continue;
            }
            const double a = turned_near(angle_of(v), lo);
            if (a < lo || a > hi) {
                continue;
            }
            // a crescent: thick behind the blade, thinning away from it
            const double along = std::abs(a - from) / std::max(1.0, hi - lo);
            const double thick = (r_out - r_in) * std::pow(along, 0.8);
            const double depth = r_out - r;   // 0 on the tip's path
            if (depth > thick) {
                continue;
            }
            picture.at(x, y) = ramp[std::min(smear_shade(along, depth, thick), ramp.size() - 1)];
        }
    }
}

constexpr int halo_reach = 3;

// How far (x, y) lies from the nearest opaque pixel within the halo's reach,
// diagonals a step further; more than the reach when none is that near.
int halo_distance(const image &src, int x, int y)
{
    int best = 99;
    for (int dy = -halo_reach; dy <= halo_reach; ++dy) {
        for (int dx = -halo_reach; dx <= halo_reach; ++dx) {
            if (src.get(x + dx, y + dy).a == 255) {
                const bool diagonal = dx != 0 && dy != 0 && std::abs(dx) == std::abs(dy);
                best = std::min(best, std::max(std::abs(dx), std::abs(dy)) + (diagonal ? 1 : 0));
            }
        }
    }
    return best;
}

// A colour warmed a touch towards the glow's gold, keeping its own hue and
// nearly its own brightness: the charged picture shows one frame in four, so
// the body must shimmer, not flash.
rgba warmed(rgba c, rgba glow)
{
    auto mix = [](int v, int to) { return static_cast<std::uint8_t>(v + (to - v) / 16); };
    return {mix(c.r, glow.r), mix(c.g, glow.g), mix(c.b, glow.b), 255};
}

// The charged glow: the pose in its own colours and outline, barely warmed,
// with the blade lit white and a gold halo around the whole figure, brightest
// next to it and fading outwards.
image glowing(const image &src, const palette &colours)
{
    const auto &glow = colours.ramp("glow");
    const auto &steel = colours.ramp("steel");
    const rgba outline = colours.colour("outline");
    image out(src.w, src.h);
    for (int y = 0; y < src.h; ++y) {
        for (int x = 0; x < src.w; ++x) {
            const rgba c = src.at(x, y);
            if (c.a == 255) {
                if (c == outline) {
                    out.at(x, y) = c;
                } else if (std::find(steel.begin(), steel.end(), c) != steel.end()) {
                    out.at(x, y) = glow[0];
                } else {
                    out.at(x, y) = warmed(c, glow[1]);
                }
                continue;
            }
            const int distance = halo_distance(src, x, y);
            if (distance <= halo_reach) {
                out.at(x, y) =
                    glow[static_cast<std::size_t>(std::min(distance, static_cast<int>(glow.size()) - 1))];
            }
        }
    }
    return out;
}

// One posed frame, finished.
image render_pose(const hero_looks &looks, const pose &source_pose, int w, int h, int offset)
{
    const pose p = source_pose.ground ? grounded(looks, source_pose, w, h, offset) : source_pose;
    image picture = paint_pose(looks, p, w, h, offset).cv.resolve(looks.colours.colour("outline"));
    if (p.smear_from) {
        add_smear(picture, looks, place_joints(looks, p, offset), *p.smear_from, p.sword);
    }
    return picture;
}

// ---------------------------------------------------------------------------
// The projectile
// ---------------------------------------------------------------------------

struct projectile_shape {
    int w, h;
    double cx, cy;         // the crescent's centre
    double r_out, r_cut;   // outer radius, and the radius of the disc cut out of it
    double cut_shift;      // how far behind the centre that disc lies
    double trail;          // length of the trailing streaks
};

projectile_shape read_projectile(const text_section &s)
{
    return {static_cast<int>(s.num("size", 0)),
            static_cast<int>(s.num("size", 1)),
            s.num("centre", 0),
            s.num("centre", 1),
            s.num("radius", 0),
            s.num("radius", 1),
            s.num("radius", 2),
            s.num("trail")};
}

// The crescent's colour at a pixel of frame `frame`, or none.
std::optional<rgba> projectile_pixel(const projectile_shape &shape, const std::vector<rgba> &core, int frame,
                                     int x, int y)
{
    const double squash = frame == 0 ? 1.0 : 0.82;   // the crescent turns edge-on as it spins
    const double px = x + 0.5 - shape.cx;
    const double py = (y + 0.5 - shape.cy) / squash;
    const double d_out = std::hypot(px / 0.8, py);
    const double d_cut = std::hypot((px + shape.cut_shift) / 0.8, py);
    if (d_out <= shape.r_out && d_cut > shape.r_cut) {
        const double depth = shape.r_out - d_out;   // 0 at the leading edge
        return core[depth < 1.0 ? 0 : depth < 2.2 ? 1 : 2];
    }
    // streaks of light trailing behind, every other pair of rows
    const double back = -(px + shape.cut_shift);
    if (back <= 0 || back >= shape.trail) {
        return std::nullopt;
    }
    const double row_phase = std::fmod(std::abs(y + 0.5 - shape.cy) + frame * 2.0, 4.0);
    if (std::abs(py) >= shape.r_cut * 0.9 || row_phase >= 1.6) {
        return std::nullopt;
    }
    const double fade = 1.0 - back / shape.trail;
    rgba streak = core[3];
    streak.a = static_cast<std::uint8_t>(std::clamp(fade * 200.0, 0.0, 255.0));
    if (streak.a <= 20) {
        return std::nullopt;
    }
    return streak;
}

}   // namespace

std::vector<hero_frame> render_hero(const text_source &hero)
{
    const hero_looks looks(hero);
    std::vector<hero_frame> out;
    std::map<std::string, image> done;
    for (const auto &line : hero.section("sets").lines) {
        const auto words = split(line);
        const std::string name = words.at(0);
        const int width = std::stoi(words.at(1));
        const int height = std::stoi(words.at(2));
        const int offset = std::stoi(words.at(3));
        if (words.at(4) == "glow") {
            // a glowing copy of another frame, cut to this set's width
            out.push_back({name, glowing(cropped(done.at(words.at(5)), 0, 0, width, height), looks.colours)});
            continue;
        }
        const int count = std::stoi(words.at(4));
        for (int i = 0; i < count; ++i) {
            const std::string file = name + std::to_string(i);
            done[file] = render_pose(looks, read_pose(hero.section("pose " + file)), width, height, offset);
            out.push_back({file, done[file]});
        }
    }
    return out;
}

std::vector<hero_frame> render_projectiles(const text_source &hero)
{
    const projectile_shape shape = read_projectile(hero.section("projectile"));
    const palette colours(hero.section("palette"));
    const auto &core = colours.ramp("bolt");
    std::vector<hero_frame> out;
    for (int frame = 0; frame < 2; ++frame) {
        image picture(shape.w, shape.h);
        for (int y = 0; y < shape.h; ++y) {
            for (int x = 0; x < shape.w; ++x) {
                if (const auto colour = projectile_pixel(shape, core, frame, x, y)) {
                    picture.at(x, y) = *colour;
                }
            }
        }
        out.push_back({"projectile" + std::to_string(frame), outlined(picture, colours.colour("bolt_rim"))});
    }
    return out;
}

}   // namespace art
