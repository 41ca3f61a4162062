// The game's sound effects, synthesized from scratch.
#pragma once

#include "dsp.hpp"

#include <string>
#include <vector>

namespace snd {

constexpr int kEffectRate = 44100;

struct Effect {
    std::string name;  // file name without ".wav"
    Signal (*render)();
    double peak_db;    // loudness target so the set sits together
};

const std::vector<Effect>& effect_list();

// Render, clean up (DC, edge fades) and level one effect as 16-bit PCM.
std::vector<std::int16_t> render_effect(const Effect& e);

}  // namespace snd
