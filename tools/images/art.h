// The picture generator's entry points: every picture drawn once from the text
// sources, then written as the game's image tree, the contact sheet and the icon.
#pragma once

#include "hero.h"
#include "image.h"

#include <string>
#include <utility>
#include <vector>

namespace art {

// A picture and its path relative to the output root.
using placed_image = std::pair<std::string, image>;

// Everything the generator draws.
struct artwork {
    std::vector<hero_frame> frames;   // the hero's frames, then the projectile's, right-facing
    image sparkles;
    image box;
    image title;
    image menu;
    std::vector<placed_image> fonts;   // the four font strips, under images/
};

// Draws every picture from the sources in data_dir; throws on a bad source.
artwork render_all(const std::string &data_dir);

// Every picture the game loads: both facings of each frame, the sparkles, the
// block, the backgrounds and the fonts.
std::vector<placed_image> game_images(const artwork &art);

// Every character frame, both facings, at 2x on the level's grey, labelled by set.
image contact_sheet(const artwork &art);

// The 64x64 desktop icon: the hero on a night-blue tile.
image desktop_icon(const artwork &art);

// Writes the picture to root/path, creating folders; throws on failure.
void write_under(const std::string &root, const placed_image &placed);

}   // namespace art
