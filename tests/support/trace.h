// A readable record of what the game does, one line per pause it asks for:
// what it drew where (picture name and position), the sounds and tune calls
// it made, its flips, and the pause itself, e.g.
//   frame 12: fill grey; block x38 as before; run right 2 at 4,384; flip; play thud; pause 22
// A run of eight or more blits of one picture (the level's blocks) is written
// out in full the first time it is drawn after a change of background colour
// and whenever it differs from that; otherwise it reads "as before".
// The null platform feeds it; it records only between start() and stop().
#pragma once

#include <SDL.h>

#include <string>
#include <vector>

namespace trace {

// Starts a record whose lines are named "<unit> <n>", counting from `first`.
void start(const std::string &unit, Uint32 first);
// Ends the record and returns its lines; whatever followed the last pause
// makes a last line named "<unit> end".
std::vector<std::string> stop();

// What the null platform reports while a record runs.
void note_fill(const SDL_Surface *target, Uint32 colour);
void note_blit(const SDL_Surface *picture, const SDL_Rect *source, const SDL_Surface *target, int x, int y);
void note(const std::string &action);
void note_pause(Uint32 ms);

}   // namespace trace
