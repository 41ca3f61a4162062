// SDL's drivers for a run without a screen or a sound card.
#pragma once

#include "headless_settings.h"   // written by CMake from scripts/headless-drivers.sh

#include <cstdlib>
#include <string>
#include <string_view>

// Chooses SDL's dummy video and audio drivers for this process and the
// children it starts. A test program whose main starts SDL calls it first
// thing, before its tests are listed (the test programs' main, the golden
// replays, start-up and robustness tests); the tools and benchmarks too.
inline void use_headless_drivers()
{
    for (const std::string_view setting : headless_settings) {
        const std::size_t equals = setting.find('=');
        setenv(std::string(setting.substr(0, equals)).c_str(),
               std::string(setting.substr(equals + 1)).c_str(), 1);
    }
}
