// The pictures the Windows platform's PNG reader is held to SDL_image's
// outcome on: every committed picture, the picture cases of the hostile-media
// table and PNG layouts the game's own pictures do not use (palettes with
// and without transparency, grey, 16-bit, interlaced, damaged data).
#pragma once

#include <SDL.h>

#include <filesystem>
#include <string>
#include <vector>

namespace png_cases {

// One picture file, by its path relative to the cases' folder.
struct picture {
    std::string name;   // what the case is
    std::string path;   // relative to the folder
    bool unix_only;     // a FIFO or a link: only where such files exist
};

// Writes every case into `folder` (the committed pictures copied from
// `repository`) and lists them.
std::vector<picture> write_all(const std::filesystem::path &repository, const std::filesystem::path &folder);

// A loaded surface's layout, colour key, palette and pixels; or, for null,
// SDL's error.
std::string describe(SDL_Surface *surface);

// What the game makes of the picture at `path` (relative to the working
// folder) with `load` as its IMG_Load: the file check first, as start-up does,
// then the loader; the surface's layout, key, palette and pixels, or the error.
std::string outcome(SDL_Surface *(*load)(const char *), const std::string &path);

}   // namespace png_cases
