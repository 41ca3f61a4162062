// The hero: a small rig (hip, torso, two arms, two legs, head, sword,
// headband tails) posed from tools/images/data/hero.txt and rendered into
// outlined, shaded pixel art; and the projectile it throws.
#pragma once

#include "image.h"
#include "source.h"

#include <string>
#include <vector>

namespace art {

// One character picture, right-facing; written as right/<file>.png and,
// mirrored, as left/<file>.png.
struct hero_frame {
    std::string file;   // e.g. "run3"
    image right;
};

// Every character frame of the hero, in the order of the source's sets.
std::vector<hero_frame> render_hero(const text_source &hero);

// The projectile's two frames: a spinning crescent of light.
std::vector<hero_frame> render_projectiles(const text_source &hero);

}   // namespace art
