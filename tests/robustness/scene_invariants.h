// What must hold for the scene's record after any frame, whatever the input.
#pragma once

#include "game.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace robust {

// Every picture the hero may show, by facing.
inline std::array<std::set<const SDL_Surface *>, facings> hero_pictures()
{
    // The sets hold surface addresses, not pixels, so they match only the surfaces loaded when
    // this runs. Fill the image tables first, and build the sets again if the pictures are ever
    // reloaded.
    std::array<std::set<const SDL_Surface *>, facings> pictures;
    for (std::size_t f = 0; f < facings; ++f) {
        pictures[f].insert(img_idle[f].begin(), img_idle[f].end());
        pictures[f].insert(img_run[f].begin(), img_run[f].end());
        pictures[f].insert(img_crouch[f].begin(), img_crouch[f].end());
        pictures[f].insert(img_jump[f].begin(), img_jump[f].end());
        pictures[f].insert(img_strike[f].begin(), img_strike[f].end());
        pictures[f].insert(img_strike_charge[f]);
    }
    return pictures;
}

// What the frames so far have shown the scene; it knows only the input.
struct shadow {
    // take() does not advance this; the driver adds one for each scene_frame() and starts it at
    // the record's own frame_count.
    Uint32 frames = 0;
    std::map<SDLKey, Uint8> last_type;   // arrows and Down: the last event seen

    // Events are read in queue order and the last one wins: Left down then Left up in one burst
    // leaves SDL_KEYUP. way_out is only ever set, so the caller must clear it beforehand.
    void take(const std::vector<SDL_Event> &events, bool &way_out)
    {
        for (const SDL_Event &e : events) {
            if (e.type == SDL_QUIT) {
                way_out = true;
            } else if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) {
                const SDLKey key = e.key.keysym.sym;
                if (key == SDLK_ESCAPE && e.type == SDL_KEYDOWN) {
                    way_out = true;
                }
                if (key == SDLK_LEFT || key == SDLK_RIGHT || key == SDLK_DOWN) {
                    last_type[key] = e.type;
                }
            }
        }
    }
    Uint8 key(SDLKey k) const
    {
        const auto found = last_type.find(k);
        // A key with no event yet counts as released.
        return found == last_type.end() ? Uint8{SDL_KEYUP} : found->second;
    }
};

// Everything that must hold after any frame; returns what did not.
inline std::string broken_invariants(const scene_state &s, const shadow &seen,
                                     const std::array<std::set<const SDL_Surface *>, facings> &pictures)
{
    std::ostringstream out;
    // A failed check adds its text and the rest still run, so one bad frame reports everything
    // that broke.
    auto expect = [&out](bool ok, const char *what) {
        if (!ok) {
            out << what << "; ";
        }
    };
    expect(s.player_x >= 0 && s.player_x <= screen_width - body_width, "hero x off the screen");
    // The remainder alone would accept a negative multiple of walk_step; the range check above
    // rules that out.
    expect(s.player_x % walk_step == 0, "hero x off the walking grid");
    expect(s.player_y >= -256 && s.player_y <= screen_height - body_height, "hero y outside -256..416");
    expect(s.facing == facing_right || s.facing == facing_left, "facing neither right nor left");
    expect(s.strike_frame >= 0 && s.strike_frame <= 9, "strike frame outside 0..9");
    expect(s.crouch_frame >= 0 && s.crouch_frame <= 3, "crouch frame outside 0..3");
    expect(s.jump_frame >= 0 && s.jump_frame <= 6, "jump frame outside 0..6");
    expect(s.blink_frame == -1 || s.blink_frame == 0 || s.blink_frame == 2, "blink frame not -1, 0 or 2");
    expect(s.charge_time >= 0 && s.crouch_time >= 0, "negative charge or crouch time");
    expect(s.idle_timer <= idle_timer_ceiling, "idle timer above its ceiling");
    // Here and in the next two checks, "if A then B" is written as "not A, or B". Standing means
    // neither jumping nor falling.
    expect(s.jumping || s.falling || s.vel_y == 0, "standing with a vertical speed");
    expect(!s.jumping || s.vel_y <= 0, "rising with a downward speed");
    expect(!s.superjump || s.jumping, "super jump flag without a jump");
    // Upward speeds are negative, so std::min picks the faster of the two take-offs as the limit.
    expect(s.vel_y >= std::min(jump_speed, superjump_speed) && s.vel_y <= 40,
           "vertical speed beyond a jump's start or 40 down");
    expect(s.key_strike == SDL_KEYUP || s.key_strike == SDL_KEYDOWN, "strike key record not up or down");
    // These three hold only if take() was given the same events that were queued for this frame.
    expect(s.key_left == seen.key(SDLK_LEFT), "left key record is not the last left event");
    expect(s.key_right == seen.key(SDLK_RIGHT), "right key record is not the last right event");
    expect(s.key_down == seen.key(SDLK_DOWN), "down key record is not the last down event");
    // Both counters are 32 bits wide and wrap together: started at 0xffffffff - 300, each reads 0
    // after 301 frames.
    expect(s.frame_count == seen.frames, "frame counter is not the frames run");
    expect(s.sprite != nullptr && pictures[static_cast<std::size_t>(s.facing)].contains(s.sprite),
           "the hero's picture is not one of the present facing's");
    // shot_x is checked only while a shot is active. The left limit is minus the projectile's
    // width, where it has just left the screen.
    if (s.shot_active) {
        expect(s.shot_x >= -img_projectile[0][0]->w && s.shot_x <= screen_width,
               "projectile outside -32..640");
        expect(s.shot_dx == shot_speed || s.shot_dx == -shot_speed,
               "projectile speed not its speed either way");
    }
    // The sparkle slots are not part of s, so this looks at shared state whichever record is
    // passed.
    for (const sparkle_slot &spark : sparkle) {
        expect(spark.ttl >= 0 && spark.ttl <= sparkle_life, "sparkle life outside 0..its life");
    }
    // Empty means that everything held, which is what the callers compare against.
    return out.str();
}

// Puts the record on one line for a failure message. The shot reads as its active flag, "@", then
// x, and x is printed even when no shot is active.
inline std::string describe(const scene_state &s)
{
    std::ostringstream out;
    out << "x " << s.player_x << " y " << s.player_y << " facing " << s.facing << " vel " << s.vel_y
        << " jumping " << s.jumping << " falling " << s.falling << " strike " << s.strike_frame << " crouch "
        << s.crouch_frame << " jump " << s.jump_frame << " charge " << s.charge_time << " shot "
        << s.shot_active << "@" << s.shot_x << " frame " << s.frame_count;
    return out.str();
}

}   // namespace robust
