// The hero: a small rig (hip, torso, two arms, two legs, head, sword,
// headband tails) posed from tools/images/data/hero.txt and rendered into
// outlined, shaded pixel art.
#pragma once

#include "image.h"
#include "source.h"

#include <string>
#include <vector>

namespace art {

struct HeroFrame {
    std::string file; // e.g. "run3" (written as right/run3.png and left/run3.png)
    Image right;
};

// Every character frame, right-facing, in file order.
std::vector<HeroFrame> render_hero(const Source& src);

// The projectile frames (right-facing): a spinning crescent of light.
std::vector<HeroFrame> render_projectiles(const Source& src);

} // namespace art
