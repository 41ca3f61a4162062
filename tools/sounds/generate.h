// Writes every sound effect to <root>/sounds and every tune to <root>/music.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace snd {

// One tune: its text source and the module file made from it.
struct song {
    std::string source;   // file in the songs directory
    std::string output;   // file name under music/
};

// Every tune the game plays: the title tune, then the scene tune.
const std::vector<song> &song_list();

// Writes every effect and tune under root; returns the paths written, relative to root.
std::vector<std::string> generate_all(const std::filesystem::path &root,
                                      const std::filesystem::path &song_dir, bool verbose);

}   // namespace snd
