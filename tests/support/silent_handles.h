// What start-up left silent: a line for a test's report.
#pragma once

#include "game.h"

#include <string>

// The names of the effects and tunes whose handles start-up left empty, in
// catalogue order, separated by spaces ("" when every one loaded).
inline std::string silent_handles()
{
    std::string silent;
    for (const media_entry &row : media_catalogue) {
        const bool empty = (row.kind == media_kind::effect && *row.effect == nullptr) ||
                           (row.kind == media_kind::tune && *row.tune == nullptr);
        if (empty) {
            silent += silent.empty() ? row.name : std::string(" ") + row.name;
        }
    }
    return silent;
}
