/*
 * Builds the game's whole audio set: each entry of effect_list is rendered to a WAV under sounds/,
 * then each song text is parsed against sample_library and written as a module under music/. The
 * two output directories are made before the first write needs them. A failure leaves as an
 * exception, so a run that stops midway keeps the files it has already written.
 */
#include "generate.h"

#include "effects.h"
#include "instruments.h"
#include "modfile.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace snd {

const std::vector<song> &song_list()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<song> songs = {
        {"diplomatic-intro.song", "diplomatic-intro.mod"},
        {"obsessio.song", "obsessio.mod"},
    };
    return songs;
}

std::vector<std::string> generate_all(const std::filesystem::path &root,
                                      const std::filesystem::path &song_dir, bool verbose)
{
    std::vector<std::string> written;
    std::filesystem::create_directories(root / "sounds");
    std::filesystem::create_directories(root / "music");

    for (const sound_effect &e : effect_list()) {
        const auto pcm = render_effect(e);
        const std::string rel = "sounds/" + e.name + ".wav";
        write_file((root / rel).string(), wav_bytes(pcm, effect_rate));
        written.push_back(rel);
        if (verbose) {
            std::printf("%-28s %6.3f s\n", rel.c_str(), static_cast<double>(pcm.size()) / effect_rate);
        }
    }

    for (const song &s : song_list()) {
        const auto src = song_dir / s.source;
        std::ifstream in(src);
        if (!in) {
            throw std::runtime_error("cannot read " + src.string());
        }
        std::stringstream text;
        text << in.rdbuf();
        // The source name goes along so that a parse error can say which song it is in.
        const tracker_module m = parse_song(text.str(), sample_library(), s.source);
        const auto bytes = mod_bytes(m);
        const std::string rel = "music/" + s.output;
        write_file((root / rel).string(), bytes);
        written.push_back(rel);
        if (verbose) {
            std::printf("%-28s %6.1f s, %zu patterns, %zu bytes\n", rel.c_str(), play_seconds(m),
                        m.patterns.size(), bytes.size());
        }
    }
    return written;
}

}   // namespace snd
