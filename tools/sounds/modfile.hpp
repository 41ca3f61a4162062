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

constexpr int kChannels = 4;
constexpr int kRows = 64;
constexpr int kSampleSlots = 31;
constexpr int kNotes = 36;  // C-1 .. B-3, the classic three octaves

struct Cell {
    int note = -1;    // 0 = C-1 ... 35 = B-3, -1 = none
    int sample = 0;   // 1..31, 0 = keep
    int effect = 0;   // 0x0..0xF
    int param = 0;    // 0x00..0xFF
    bool has_effect() const { return effect != 0 || param != 0; }
};

using Pattern = std::array<std::array<Cell, kChannels>, kRows>;

struct ModSample {
    std::string name;
    std::vector<std::int8_t> data;  // even length
    std::size_t loop_start = 0;     // bytes, even
    std::size_t loop_length = 0;    // bytes, even; 0 = one-shot
    int volume = 64;
};

struct Module {
    std::string title;
    std::array<ModSample, kSampleSlots> samples;
    std::vector<Pattern> patterns;
    std::vector<int> order;
};

// Amiga period for a note index at finetune 0.
int note_period(int note);

// Parse "C-3", "C#3", ... into a note index; -1 if it is not a note.
int parse_note(const std::string& s);

std::vector<std::uint8_t> mod_bytes(const Module& m);

// Seconds the order list takes to play once (speed/tempo changes honoured).
double play_seconds(const Module& m);

// Sample voices available to songs, by name.
using SampleLibrary = std::map<std::string, std::function<ModSample()>>;

// Build a module from song text. Throws std::runtime_error("<where>:<line>: ...").
Module parse_song(const std::string& text, const SampleLibrary& lib, const std::string& where);

}  // namespace snd
