// A scene visit that a test steps frame by frame, with key events queued
// before the frame whose intake takes them.
#pragma once

#include "game_test.h"

#include <algorithm>
#include <climits>

// The top of the floor row: where the hero stands once out of the start
// position, which lies inside that row.
constexpr int floor_top = (map_rows - 1) * tile_size - body_height;

class SceneTest : public GameTest {
protected:
    scene_state s;

    void SetUp() override
    {
        GameTest::SetUp();
        start_scene(s);
        fake::audio_log.clear();
    }

    void frame()
    {
        scene_frame(s);
    }

    void frames(int n)
    {
        for (int i = 0; i < n; ++i) {
            scene_frame(s);
        }
    }

    bool airborne() const
    {
        return s.jumping || s.falling;
    }

    // Runs frames until `done` holds after one; returns how many it took.
    // A scene that never gets there fails the test instead of hanging it.
    template <typename Condition>
    int frames_until(Condition done, int limit = 1000)
    {
        for (int n = 1; n <= limit; ++n) {
            frame();
            if (done()) {
                return n;
            }
        }
        ADD_FAILURE() << "still waiting after " << limit << " frames";
        return limit;
    }

    // Runs frames until the hero stands again; returns how many it took.
    int frames_until_landed()
    {
        return frames_until([this] { return !airborne(); });
    }

    struct flight {
        int top;      // the highest y reached
        int frames;   // frames until standing again, the present one included
    };

    // Runs frames until the hero stands again, noting the top of the arc.
    flight fly()
    {
        flight f{s.player_y, 0};
        f.frames = frames_until([&] {
            f.top = std::min(f.top, s.player_y);
            return !airborne();
        });
        return f;
    }

    // Puts the standing hero at a place of the level.
    void stand_at(int x, int y)
    {
        s.player_x = x;
        s.player_y = y;
    }

    // Stands the hero on top of the floor row, free to walk; the frame
    // counter and the random numbers are left where they are.
    void stand_on_floor(int x = 0)
    {
        stand_at(x, floor_top);
    }

    std::string sprite() const
    {
        return fake_media::name_of(s.sprite);
    }
};
