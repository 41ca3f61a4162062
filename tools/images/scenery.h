// The level block, the sparkles and the two full-screen backgrounds.
#pragma once

#include "image.h"
#include "source.h"

namespace art {

// The 32x40 level block: a lit top face over a bevelled front.
image render_box(const text_source &scenery);
// The 8x32 column of the four 8x8 sparkle pictures.
image render_sparkles(const text_source &scenery);
// The title screen: a night landscape with a castle, the hero (a right-facing
// idle frame) standing in it, the logo over a long sword, twinkles from the
// sparkle column, and calm rows at the bottom for the menu.
image render_title(const text_source &scenery, const text_source &font, const image &hero,
                   const image &sparkles);
// The options screen: a lattice behind a studded frame, and a calm band on top for the title.
image render_menu(const text_source &scenery);

// One 8x8 sparkle picture, `which` 0..3, cut out of the sparkle column.
image sparkle_picture(const image &sparkles, int which);

}   // namespace art
