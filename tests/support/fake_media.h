// Stand-in media for the game's tests: every picture of the registry is a
// block of one "tag" colour that names it, so a pixel read back from the
// screen tells which picture (or which font glyph) was drawn there.
#pragma once

#include <SDL.h>
#include <SDL_mixer.h>

#include <string>

namespace fake_media {

// Fills the registry: a 640x480x16 screen, tagged pictures of the sizes the
// real art has, and named stand-ins for every effect and tune.
void install();

// The name of a registry entry, read from the registry, so it holds for the
// real media as for the stand-ins: a picture ("run right 3", "idle left 0",
// "block", "sparkles", "title background", "gold-dim"), an effect ("jump") or
// a tune ("title"); "(none)" for null.
std::string name_of(const SDL_Surface *picture);
std::string name_of(const Mix_Chunk *chunk);
std::string name_of(const Mix_Music *tune);

// One piece of a picture as drawn: a whole picture ("run right 3"), a sparkle
// of the sheet ("sparkle 2"), or a glyph of a font sheet ("gold-dim", 'P').
struct drawn {
    std::string name;
    char glyph;   // '\0' unless a glyph
};
// Names the piece that a blit of `source` (null: the whole picture) shows.
drawn piece_of(const SDL_Surface *picture, const SDL_Rect *source);

// What is drawn at a screen pixel: a picture's name, a glyph as
// "gold-bright P" / "gold-dim 7" / "purple-bright O", or "" where no picture is.
std::string drawn_at(int x, int y);

}   // namespace fake_media
