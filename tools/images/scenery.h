// Level block, sparkles and the two full-screen backgrounds.
#pragma once

#include "image.h"
#include "source.h"

namespace art {

Image render_box(const Source& scenery);
Image render_sparkles(const Source& scenery);
// The title screen; hero is a right-facing idle frame to stand in the scene,
// sparkles the 8x32 twinkle column.
Image render_title(const Source& scenery, const Source& font, const Image& hero, const Image& sparkles);
Image render_menu(const Source& scenery);

} // namespace art
