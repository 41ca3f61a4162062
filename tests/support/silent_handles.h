// What start-up left silent: a line for a test's report.
#pragma once

#include "game.h"

#include <array>
#include <string>
#include <utility>

// The names of the sounds and tunes whose handles start-up left empty, in
// catalogue order, separated by spaces ("" when every one loaded).
inline std::string silent_handles()
{
    const std::array<std::pair<const char *, const void *>, 10> handles = {{
        {"jump", snd_jump},
        {"superjump", snd_superjump},
        {"thwack", snd_thwack},
        {"thud", snd_thud},
        {"duck", snd_duck},
        {"charge", snd_charge},
        {"gong", snd_gong},
        {"menuitem", snd_menuitem},
        {"title", mus_title},
        {"game", mus_game},
    }};
    std::string silent;
    for (const auto &[name, handle] : handles) {
        if (handle == nullptr) {
            silent += silent.empty() ? name : std::string(" ") + name;
        }
    }
    return silent;
}
