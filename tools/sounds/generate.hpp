// Writes every sound effect to <root>/sounds and every tune to <root>/music.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace snd {

struct Song {
    std::string source;  // file in the songs directory
    std::string output;  // file name under music/
};

const std::vector<Song>& song_list();

// Returns the paths written, relative to root.
std::vector<std::string> generate_all(const std::filesystem::path& root, const std::filesystem::path& song_dir,
                                      bool verbose);

}  // namespace snd
