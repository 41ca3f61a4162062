// The game's sound effects, synthesized from scratch.
#pragma once

#include "dsp.h"

#include <string>
#include <vector>

namespace snd {

// Sample rate of every effect file, the game's mixing rate.
constexpr int effect_rate = 44100;

// One effect: its file, its synthesizer and its level.
struct sound_effect {
    std::string name;   // file name without ".wav"
    waveform (*render)();
    double peak_db;   // loudness target so the set sits together
};

// Every effect the game plays, in the order they are written.
const std::vector<sound_effect> &effect_list();

// Render, clean up (DC, edge fades) and level one effect as 16-bit PCM.
std::vector<std::int16_t> render_effect(const sound_effect &e);

}   // namespace snd
