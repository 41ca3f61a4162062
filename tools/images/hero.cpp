#include "hero.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <optional>
#include <stdexcept>

namespace art {
namespace {

struct Vec {
    double x = 0, y = 0;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
Vec operator*(Vec a, double k) { return {a.x * k, a.y * k}; }
double length(Vec a) { return std::hypot(a.x, a.y); }

// Pose angles are in degrees: 0 points straight down, 90 forward (the way
// the hero faces), 180 straight up, negative values point backwards.
Vec dir(double deg)
{
    const double r = deg * std::numbers::pi / 180.0;
    return {std::sin(r), std::cos(r)};
}
double angle_of(Vec v) { return std::atan2(v.x, v.y) * 180.0 / std::numbers::pi; }

// ---------------------------------------------------------------- rig data

struct Rig {
    double thigh, shin, torso, upper_arm, forearm, shoulder_drop, neck, foot;
    double r_thigh, r_shin, r_boot, r_upper_arm, r_forearm, r_hand, r_chest, r_waist, r_neck;
    double blade, grip, guard, r_blade, r_blade_tip;
    double skirt, belt;
    int sole_row;

    explicit Rig(const Section& s)
    {
        auto n = [&](const char* k) { return s.num(k); };
        thigh = n("thigh"); shin = n("shin"); torso = n("torso");
        upper_arm = n("upper_arm"); forearm = n("forearm");
        shoulder_drop = n("shoulder_drop"); neck = n("neck"); foot = n("foot");
        r_thigh = n("r_thigh"); r_shin = n("r_shin"); r_boot = n("r_boot");
        r_upper_arm = n("r_upper_arm"); r_forearm = n("r_forearm"); r_hand = n("r_hand");
        r_chest = n("r_chest"); r_waist = n("r_waist"); r_neck = n("r_neck");
        blade = n("blade"); grip = n("grip"); guard = n("guard");
        r_blade = n("r_blade"); r_blade_tip = n("r_blade_tip");
        skirt = n("skirt"); belt = n("belt");
        sole_row = int(n("sole_row"));
    }
};

struct Limb {
    double upper = 0, lower = 0, foot = 90;
};

struct Pose {
    Vec root;
    bool ground = false;
    double lean = 0;
    Vec head;
    Limb arm_far, arm_near, leg_far, leg_near;
    double sword = 0;
    bool sword_back = false;
    bool two_hands = false;
    double tail = -70, wave = 0, tail_len = 13;
    bool blink = false;
    std::optional<double> smear_from;
};

Limb limb(const Section& s, const char* key)
{
    const auto w = s.words(key);
    Limb l;
    l.upper = std::stod(w.at(0));
    l.lower = std::stod(w.at(1));
    if (w.size() > 2)
        l.foot = std::stod(w[2]);
    return l;
}

Pose parse_pose(const Section& s)
{
    Pose p;
    const auto root = s.words("root");
    p.root.x = std::stod(root.at(0));
    p.ground = root.at(1) == "ground";
    p.root.y = p.ground ? 38 : std::stod(root.at(1));
    p.lean = s.num("lean");
    if (s.has("head"))
        p.head = {s.num("head", 0), s.num("head", 1)};
    p.arm_far = limb(s, "armF");
    p.arm_near = limb(s, "armN");
    p.leg_far = limb(s, "legF");
    p.leg_near = limb(s, "legN");
    const auto sw = s.words("sword");
    p.sword = std::stod(sw.at(0));
    for (std::size_t i = 1; i < sw.size(); ++i) {
        if (sw[i] == "back") p.sword_back = true;
        else if (sw[i] == "front") p.sword_back = false;
        else if (sw[i] == "two-handed") p.two_hands = true;
        else throw std::runtime_error("[" + s.name + "] unknown sword word " + sw[i]);
    }
    p.tail = s.num("tail", 0);
    p.wave = s.num("tail", 1);
    if (s.words("tail").size() > 2)
        p.tail_len = s.num("tail", 2);
    p.blink = s.has("eyes") && s.words("eyes").at(0) == "closed";
    if (s.has("smear"))
        p.smear_from = s.num("smear");
    return p;
}

// ---------------------------------------------------------------- canvas

// Each pixel remembers which part covers it; parts belong to groups (one
// limb, the torso, the head...) that are lit as one shape and outlined
// against each other.
struct Part {
    int group;
    const std::vector<Rgba>* ramp; // shaded material, or null for map colours
    int shade_shift;
};

class Canvas {
public:
    Canvas(int w, int h) : w_(w), h_(h), part_(std::size_t(w * h), -1), colour_(std::size_t(w * h)) {}

    int begin_group() { return ++group_; }
    int part(const std::vector<Rgba>* ramp, int shift = 0)
    {
        parts_.push_back({group_, ramp, shift});
        return int(parts_.size()) - 1;
    }

    void capsule(int id, Vec a, Vec b, double ra, double rb)
    {
        const int x0 = int(std::floor(std::min(a.x - ra, b.x - rb))) - 1;
        const int x1 = int(std::ceil(std::max(a.x + ra, b.x + rb))) + 1;
        const int y0 = int(std::floor(std::min(a.y - ra, b.y - rb))) - 1;
        const int y1 = int(std::ceil(std::max(a.y + ra, b.y + rb))) + 1;
        const Vec ab = b - a;
        const double len2 = ab.x * ab.x + ab.y * ab.y;
        for (int y = std::max(0, y0); y <= std::min(h_ - 1, y1); ++y)
            for (int x = std::max(0, x0); x <= std::min(w_ - 1, x1); ++x) {
                const Vec p{x + 0.5, y + 0.5};
                double t = len2 > 0 ? ((p.x - a.x) * ab.x + (p.y - a.y) * ab.y) / len2 : 0;
                t = std::clamp(t, 0.0, 1.0);
                const Vec c = a + ab * t;
                if (length(p - c) <= ra + (rb - ra) * t)
                    put(x, y, id);
            }
    }

    void polygon(int id, const std::vector<Vec>& pts)
    {
        double ymin = 1e9, ymax = -1e9;
        for (auto p : pts) { ymin = std::min(ymin, p.y); ymax = std::max(ymax, p.y); }
        for (int y = std::max(0, int(ymin)); y <= std::min(h_ - 1, int(ymax) + 1); ++y) {
            const double sy = y + 0.5;
            for (int x = 0; x < w_; ++x) {
                const double sx = x + 0.5;
                bool in = false;
                for (std::size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
                    const Vec a = pts[i], b = pts[j];
                    if ((a.y > sy) != (b.y > sy) && sx < (b.x - a.x) * (sy - a.y) / (b.y - a.y) + a.x)
                        in = !in;
                }
                if (in)
                    put(x, y, id);
            }
        }
    }

    void stamp(int id, const std::vector<std::string>& rows, const std::map<char, Rgba>& legend, int ox, int oy)
    {
        for (int y = 0; y < int(rows.size()); ++y)
            for (int x = 0; x < int(rows[std::size_t(y)].size()); ++x) {
                const char c = rows[std::size_t(y)][std::size_t(x)];
                if (c == '.')
                    continue;
                auto it = legend.find(c);
                if (it == legend.end())
                    throw std::runtime_error(std::string("no colour for map letter ") + c);
                if (put(ox + x, oy + y, id))
                    colour_[idx(ox + x, oy + y)] = it->second;
            }
    }

    int lowest_row_of(int first_part, int last_part) const
    {
        int low = -1;
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) {
                const int p = part_[idx(x, y)];
                if (p >= first_part && p <= last_part)
                    low = y;
            }
        return low;
    }

    Image resolve(Rgba outline) const
    {
        Image out(w_, h_);
        auto group_at = [&](int x, int y) {
            if (x < 0 || y < 0 || x >= w_ || y >= h_)
                return 0;
            const int p = part_[idx(x, y)];
            return p < 0 ? 0 : parts_[std::size_t(p)].group;
        };
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) {
                const int p = part_[idx(x, y)];
                if (p < 0)
                    continue;
                const Part& pt = parts_[std::size_t(p)];
                const int g = pt.group;
                // A line where a shape in front of this one begins.
                bool behind = false;
                for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
                    behind = behind || group_at(x + dx, y + dy) > g;
                if (behind) {
                    out.at(x, y) = outline;
                    continue;
                }
                if (!pt.ramp) {
                    out.at(x, y) = colour_[idx(x, y)];
                    continue;
                }
                // Light from the upper left: lit rim, body colour, shaded rim.
                auto in = [&](int dx, int dy) { return group_at(x + dx, y + dy) == g; };
                const bool lit = !in(-1, -1) || (!in(-1, 0) && !in(0, -1));
                const bool dark = !in(1, 1) || !in(1, 0) || !in(0, 1);
                const bool dim = !in(2, 2) || !in(2, 1) || !in(1, 2);
                int shade = 1;
                if (dark && !lit) shade = 2;
                else if (lit && !dark) shade = 0;
                else if (dim && !lit) shade = 2;
                if (dark && !lit && !in(1, 1) && !in(2, 2) && !in(0, 2) && !in(2, 0)) shade = 3;
                shade = std::min(shade + pt.shade_shift, int(pt.ramp->size()) - 1);
                out.at(x, y) = (*pt.ramp)[std::size_t(shade)];
            }
        // Dark outline around the whole silhouette.
        Image lined = out;
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) {
                if (out.at(x, y).a)
                    continue;
                for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
                    if (out.get(x + dx, y + dy).a == 255) {
                        lined.at(x, y) = outline;
                        break;
                    }
            }
        return lined;
    }

private:
    std::size_t idx(int x, int y) const { return std::size_t(y) * std::size_t(w_) + std::size_t(x); }
    bool put(int x, int y, int id)
    {
        if (x < 0 || y < 0 || x >= w_ || y >= h_)
            return false;
        part_[idx(x, y)] = id;
        return true;
    }

    int w_, h_;
    std::vector<int> part_;
    std::vector<Rgba> colour_;
    std::vector<Part> parts_;
    int group_ = 0;
};

// ---------------------------------------------------------------- drawing

struct Looks {
    Palette pal;
    Rig rig;
    std::map<char, Rgba> legend;
    std::vector<std::string> head_open, head_blink;
    Vec head_anchor, knot;

    explicit Looks(const Source& src)
        : pal(src.section("palette")), rig(src.section("rig"))
    {
        for (const auto& l : src.section("head-legend").lines) {
            const auto w = split(l);
            legend[w.at(0)[0]] = pal.colour(w.at(1), std::stoul(w.at(2)));
        }
        head_open = src.section("head-open").lines;
        head_blink = src.section("head-blink").lines;
        const auto& h = src.section("head");
        head_anchor = {h.num("anchor", 0), h.num("anchor", 1)};
        knot = {h.num("knot", 0), h.num("knot", 1)};
    }
};

// Two-bone reach: the elbow for a hand at target, bending downwards.
Vec elbow_for(Vec shoulder, Vec target, double a, double b)
{
    Vec d = target - shoulder;
    double dist = std::clamp(length(d), 1e-3, a + b - 1e-3);
    const double cos_s = std::clamp((a * a + dist * dist - b * b) / (2 * a * dist), -1.0, 1.0);
    const double base = angle_of(d);
    const double s = std::acos(cos_s) * 180.0 / std::numbers::pi;
    return shoulder + dir(base + s) * a;
}

struct Drawn {
    Image img;
    Vec hand, shoulder_near, tip;
};

Drawn draw_pose(const Looks& L, const Pose& p, int w, int h, int offset, bool measure_only, int* boot_low)
{
    const Rig& R = L.rig;
    Canvas cv(w, h);
    const Vec hip = p.root + Vec{double(offset), 0};
    const Vec up = {std::sin(p.lean * std::numbers::pi / 180), -std::cos(p.lean * std::numbers::pi / 180)};
    const Vec neck = hip + up * R.torso;
    const Vec sh_near = neck - up * R.shoulder_drop + Vec{1, 0};
    const Vec sh_far = neck - up * R.shoulder_drop + Vec{-1.5, 0};
    const Vec hip_near = hip + Vec{1.5, 0}, hip_far = hip + Vec{-1.5, 0};

    auto arm = [&](Vec sh, const Limb& l) {
        const Vec el = sh + dir(l.upper) * R.upper_arm;
        return std::pair{el, el + dir(l.lower) * R.forearm};
    };
    auto [el_near, hand_near] = arm(sh_near, p.arm_near);
    auto [el_far, hand_far] = arm(sh_far, p.arm_far);
    const Vec sdir = dir(p.sword);
    if (p.two_hands) {
        hand_far = hand_near - sdir * 2.5;
        el_far = elbow_for(sh_far, hand_far, R.upper_arm, R.forearm);
    }

    const auto& skin = L.pal.ramp("skin");
    const auto& tunic = L.pal.ramp("tunic");
    const auto& pants = L.pal.ramp("pants");
    const auto& boots = L.pal.ramp("boots");
    const auto& band = L.pal.ramp("band");
    const auto& steel = L.pal.ramp("steel");
    const auto& hilt = L.pal.ramp("hilt");
    const auto& grip = L.pal.ramp("grip");
    const auto& belt = L.pal.ramp("belt");

    const Vec head_pos = neck + up * R.neck + p.head;
    const Vec map_origin = head_pos - L.head_anchor;
    const Vec knot = Vec{std::round(map_origin.x), std::round(map_origin.y)} + L.knot + Vec{0.5, 0.5};

    // headband tails, fluttering behind
    cv.begin_group();
    {
        const int id = cv.part(&band, 1);
        for (int t = 0; t < 2; ++t) {
            Vec a = knot;
            const double spread = t == 0 ? 0 : 22;
            for (int s = 0; s < 4; ++s) {
                const double wob = 16 * std::sin((s + p.wave + t * 1.3) * 1.6);
                const Vec b = a + dir(p.tail + spread + wob) * (p.tail_len / 4);
                cv.capsule(id, a, b, 1.5 - 0.2 * s, 1.3 - 0.2 * s);
                a = b;
            }
        }
    }

    auto sword = [&]() {
        cv.begin_group();
        const Vec guard_at = hand_near + sdir * (R.r_hand + 0.5);
        const int g = cv.part(&grip);
        cv.capsule(g, hand_near - sdir * R.grip, guard_at, 1.1, 1.1);
        const int b = cv.part(&steel);
        cv.capsule(b, guard_at, guard_at + sdir * R.blade, R.r_blade, R.r_blade_tip);
        const int h2 = cv.part(&hilt);
        const Vec across = {sdir.y, -sdir.x};
        cv.capsule(h2, guard_at - across * R.guard, guard_at + across * R.guard, 1.1, 1.1);
        cv.capsule(h2, hand_near - sdir * (R.grip + 1), hand_near - sdir * (R.grip + 1), 1.3, 1.3);
    };

    if (p.sword_back)
        sword();

    // far arm
    cv.begin_group();
    {
        const int sl = cv.part(&tunic, 1), sk = cv.part(&skin, 1);
        cv.capsule(sl, sh_far, el_far, R.r_upper_arm, R.r_upper_arm - 0.2);
        cv.capsule(sk, el_far, hand_far, R.r_forearm, R.r_forearm);
        cv.capsule(sk, hand_far, hand_far, R.r_hand, R.r_hand);
    }

    auto leg = [&](Vec hj, const Limb& l, int shift) {
        cv.begin_group();
        const Vec knee = hj + dir(l.upper) * R.thigh;
        const Vec ankle = knee + dir(l.lower) * R.shin;
        const int pa = cv.part(&pants, shift), bo = cv.part(&boots, shift);
        cv.capsule(pa, hj, knee, R.r_thigh, R.r_shin + 0.3);
        cv.capsule(pa, knee, knee + (ankle - knee) * 0.45, R.r_shin + 0.3, R.r_shin);
        cv.capsule(bo, knee + (ankle - knee) * 0.45, ankle, R.r_shin + 0.4, R.r_boot);
        cv.capsule(bo, ankle, ankle + dir(l.foot) * R.foot, R.r_boot, R.r_boot - 0.4);
        return std::pair{pa, bo};
    };
    const auto far_leg = leg(hip_far, p.leg_far, 1);

    // torso: tunic, belt and skirt
    cv.begin_group();
    {
        const int t = cv.part(&tunic);
        cv.capsule(t, hip, neck - up * 2.5, R.r_waist, R.r_chest);
        const Vec side = {-up.y, up.x};
        const Vec waist = hip + up * R.belt;
        cv.polygon(t, {waist + side * (R.r_waist + 0.5), waist - side * (R.r_waist + 0.5),
                       hip - up * R.skirt - side * (R.r_waist + 2.5), hip - up * R.skirt + side * (R.r_waist + 2.5)});
        const int bl = cv.part(&belt);
        cv.polygon(bl, {waist + side * (R.r_waist + 1) + up * 1.0, waist - side * (R.r_waist + 1) + up * 1.0,
                        waist - side * (R.r_waist + 1) - up * 1.0, waist + side * (R.r_waist + 1) - up * 1.0});
    }
    const auto near_leg = leg(hip_near, p.leg_near, 0);

    // neck and head
    cv.begin_group();
    {
        const int nk = cv.part(&skin, 1);
        cv.capsule(nk, neck - up * 1.0, neck + up * (R.neck + 1), R.r_neck, R.r_neck);
        const int hd = cv.part(nullptr);
        cv.stamp(hd, p.blink ? L.head_blink : L.head_open, L.legend, int(std::round(map_origin.x)),
                 int(std::round(map_origin.y)));
    }

    if (!p.sword_back)
        sword();

    // near arm, holding the sword
    cv.begin_group();
    {
        const int sl = cv.part(&tunic), sk = cv.part(&skin);
        cv.capsule(sl, sh_near, el_near, R.r_upper_arm, R.r_upper_arm - 0.2);
        cv.capsule(sk, el_near, hand_near, R.r_forearm, R.r_forearm);
        cv.capsule(sk, hand_near, hand_near, R.r_hand, R.r_hand);
    }

    if (boot_low)
        *boot_low = std::max(cv.lowest_row_of(far_leg.second, far_leg.second),
                             cv.lowest_row_of(near_leg.second, near_leg.second));
    Drawn d;
    if (!measure_only)
        d.img = cv.resolve(L.pal.colour("outline"));
    d.hand = hand_near;
    d.shoulder_near = sh_near;
    d.tip = hand_near + sdir * (R.r_hand + 0.5 + R.blade);
    return d;
}

// A pale arc left behind by the blade, between two sword angles.
void add_smear(Image& img, const Looks& L, const Drawn& d, double from, double to)
{
    const Vec pivot = d.shoulder_near;
    // kept a pixel clear of the top edge so the arc never looks cut off
    const double r_out = std::min(length(d.tip - pivot) + 2.0, pivot.y - 1.5);
    const double r_in = std::max(4.0, r_out - 12.0);
    const auto& ramp = L.pal.ramp("smear");
    const double lo = std::min(from, to), hi = std::max(from, to);
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x) {
            if (img.at(x, y).a)
                continue;
            const Vec v = Vec{x + 0.5, y + 0.5} - pivot;
            const double r = length(v);
            if (r < r_in || r > r_out)
                continue;
            double a = angle_of(v);
            while (a < lo - 180) a += 360;
            while (a > lo + 180) a -= 360;
            if (a < lo || a > hi)
                continue;
            // a crescent: thick and bright behind the blade, thinning away
            const double along = std::abs(a - from) / std::max(1.0, hi - lo); // 0 old end .. 1 blade
            const double thick = (r_out - r_in) * std::pow(along, 0.8);
            const double depth = r_out - r;                                   // 0 at the tip's path
            if (depth > thick)
                continue;
            const double k = depth / std::max(1.0, thick);
            std::size_t i = k < 0.4 ? 0 : k < 0.75 ? 1 : 2;
            if (along < 0.3)
                i = std::max<std::size_t>(i, along < 0.15 ? 2 : 1);
            img.at(x, y) = ramp[std::min(i, ramp.size() - 1)];
        }
}

// The charged flash: the hold pose lit up with a bright rim and halo.
Image glowing(const Image& src, const Palette& pal)
{
    const auto& glow = pal.ramp("glow");
    const Rgba outline = pal.colour("outline");
    Image out(src.w, src.h);
    for (int y = 0; y < src.h; ++y)
        for (int x = 0; x < src.w; ++x) {
            const Rgba c = src.at(x, y);
            if (c.a == 255) {
                if (c == outline) {
                    out.at(x, y) = glow[0];
                } else {
                    auto lift = [](int v) { return std::uint8_t(v + (255 - v) * 9 / 20); };
                    out.at(x, y) = {lift(c.r), lift(c.g), lift(c.b), 255};
                }
                continue;
            }
            int best = 99;
            for (int dy = -3; dy <= 3; ++dy)
                for (int dx = -3; dx <= 3; ++dx)
                    if (src.get(x + dx, y + dy).a == 255)
                        best = std::min(best, std::max(std::abs(dx), std::abs(dy)) + (dx && dy && std::abs(dx) == std::abs(dy) ? 1 : 0));
            if (best <= 3)
                out.at(x, y) = glow[std::size_t(std::min(best, int(glow.size()) - 1))];
        }
    return out;
}

} // namespace

std::vector<HeroFrame> render_hero(const Source& src)
{
    const Looks L(src);
    std::vector<HeroFrame> out;
    std::map<std::string, Image> done;
    for (const auto& line : src.section("sets").lines) {
        const auto w = split(line);
        const std::string name = w.at(0);
        const int width = std::stoi(w.at(1)), height = std::stoi(w.at(2)), offset = std::stoi(w.at(3));
        if (w.at(4) == "glow") {
            // glowing copy of another frame, cut to this set's width
            const Image& base = done.at(w.at(5));
            Image cut(width, height);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    cut.at(x, y) = base.get(x, y);
            out.push_back({name, glowing(cut, L.pal)});
            continue;
        }
        const int count = std::stoi(w.at(4));
        for (int i = 0; i < count; ++i) {
            const std::string file = name + std::to_string(i);
            Pose p = parse_pose(src.section("pose " + file));
            if (p.ground) {
                int low = 0;
                draw_pose(L, p, width, height, offset, true, &low);
                p.root.y += L.rig.sole_row - low;
            }
            Drawn d = draw_pose(L, p, width, height, offset, false, nullptr);
            if (p.smear_from)
                add_smear(d.img, L, d, *p.smear_from, p.sword);
            done[file] = d.img;
            out.push_back({file, d.img});
        }
    }
    return out;
}

std::vector<HeroFrame> render_projectiles(const Source& src)
{
    const auto& s = src.section("projectile");
    const Palette pal(src.section("palette"));
    const auto& core = pal.ramp("bolt");
    const int w = int(s.num("size", 0)), h = int(s.num("size", 1));
    const double cx = s.num("centre", 0), cy = s.num("centre", 1);
    const double r_out = s.num("radius", 0), r_cut = s.num("radius", 1), cut_shift = s.num("radius", 2);
    const double trail = s.num("trail");
    std::vector<HeroFrame> out;
    for (int f = 0; f < 2; ++f) {
        Image img(w, h);
        const double squash = f == 0 ? 1.0 : 0.82; // the crescent turns edge-on as it spins
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const double px = x + 0.5 - cx, py = (y + 0.5 - cy) / squash;
                const double d_out = std::hypot(px / 0.8, py);
                const double d_cut = std::hypot((px + cut_shift) / 0.8, py);
                const bool crescent = d_out <= r_out && d_cut > r_cut;
                if (crescent) {
                    const double depth = r_out - d_out; // 0 at the leading edge
                    const std::size_t i = depth < 1.0 ? 0 : depth < 2.2 ? 1 : 2;
                    img.at(x, y) = core[i];
                    continue;
                }
                // streaks of light trailing behind
                const double back = -(px + cut_shift);
                if (back > 0 && back < trail) {
                    const double band = std::abs(py) + (f ? 0.0 : 0.0);
                    const double row_phase = std::fmod(std::abs(y + 0.5 - cy) + f * 2.0, 4.0);
                    if (band < r_cut * 0.9 && row_phase < 1.6) {
                        const double fade = 1.0 - back / trail;
                        Rgba c = core[3];
                        c.a = std::uint8_t(std::clamp(fade * 200.0, 0.0, 255.0));
                        if (c.a > 20)
                            img.at(x, y) = c;
                    }
                }
            }
        // outline the solid part with a deep blue rim
        Image lined = img;
        const Rgba rim = pal.colour("bolt_rim");
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (img.at(x, y).a == 0)
                    for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
                        if (img.get(x + dx, y + dy).a == 255) {
                            lined.at(x, y) = rim;
                            break;
                        }
        out.push_back({"projectile" + std::to_string(f), lined});
    }
    return out;
}

} // namespace art
