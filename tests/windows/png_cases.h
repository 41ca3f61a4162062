// The pictures the Windows platform's PNG reader is held to SDL_image's
// outcome on (what the game shows of each, or how it refuses it): every
// committed picture, the picture cases of the hostile-media table and PNG
// layouts the game's own pictures do not use (palettes with and without
// transparency, grey, 16-bit, interlaced, damaged data).
#pragma once

#include <SDL.h>

#include <filesystem>
#include <string>
#include <vector>

namespace png_cases {

// One picture file, by its path relative to the cases' folder.
struct picture {
    std::string name;          // what the case is
    std::string path;          // relative to the folder
    bool unix_only;            // a FIFO or a link: only where such files exist
    bool pixels_held = true;   // false: only whether it loads, and its size
};

// An outcome as far as `c` holds it.
std::string held(const picture &c, const std::string &outcome);

// Writes every case into `folder` (the committed pictures copied from
// `repository`) and lists them.
std::vector<picture> write_all(const std::filesystem::path &repository, const std::filesystem::path &folder);

// Opens the game's 640x480x16 screen on the current video driver, as the
// game does before it loads its pictures; false if it cannot.
bool open_game_screen();

// What the game makes of the picture at `path` (relative to the working
// folder) with `load` as its IMG_Load, in the terms the player meets: the
// file check's refusal in the game's own words, the loader's refusal (with a
// reason or without), or the picture as the game converts it for the screen
// (SDL_DisplayFormatAlpha), each pixel at the 16-bit screen's 5-6-5
// precision with its opacity. Needs the game's screen open.
std::string outcome(SDL_Surface *(*load)(const char *), const std::string &path);

}   // namespace png_cases
