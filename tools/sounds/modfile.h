// A 4-channel ProTracker module ("M.K."), its writer, and the reader for our
// plain-text song sources (see songs/*.song for the format).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace snd {

// The shape of a ProTracker module.
constexpr int channel_count = 4;
constexpr int pattern_rows = 64;
constexpr int sample_slots = 31;
constexpr int note_count = 36;   // C-1 .. B-3, the classic three octaves

// One channel of one pattern row.
struct cell {
    int note = -1;    // 0 = C-1 ... 35 = B-3, -1 = none
    int sample = 0;   // 1..31, 0 = keep
    int effect = 0;   // 0x0..0xF
    int param = 0;    // 0x00..0xFF
    // Whether the effect column is in use.
    bool has_effect() const
    {
        return effect != 0 || param != 0;
    }
};

// 64 rows of four channels.
using pattern = std::array<std::array<cell, channel_count>, pattern_rows>;

// One sample slot: 8-bit signed data with an optional loop.
struct mod_sample {
    std::string name;
    std::vector<std::int8_t> data;   // even length
    std::size_t loop_start = 0;      // bytes, even
    std::size_t loop_length = 0;     // bytes, even; 0 = one-shot
    int volume = 64;
};

// A whole tune: samples, the patterns the order list plays, and the order list.
struct tracker_module {
    std::string title;
    std::array<mod_sample, sample_slots> samples;
    std::vector<pattern> patterns;
    std::vector<int> order;
};

// Amiga period for a note index at finetune 0.
int note_period(int note);

// Parse "C-3", "C#3", ... into a note index; -1 if it is not a note.
int parse_note(const std::string &s);

// The module file's bytes; throws std::runtime_error on a bad sample or order list.
std::vector<std::uint8_t> mod_bytes(const tracker_module &m);

// Seconds the order list takes to play once (speed/tempo changes honoured).
double play_seconds(const tracker_module &m);

// Sample voices available to songs, by name.
using voice_library = std::map<std::string, std::function<mod_sample()>>;

// Build a module from song text. Throws std::runtime_error("<where>:<line>: ...").
tracker_module parse_song(const std::string &text, const voice_library &lib, const std::string &where);

}   // namespace snd
