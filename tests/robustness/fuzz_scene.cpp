// Arbitrary event streams into the demo scene, one frame at a time, with the
// real pictures, checking after every frame that the scene's record stays
// within the bounds the drawing and the picture tables depend on.
#include "robustness.h"
#include "scene_invariants.h"
#include "support/game_test.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <sstream>

namespace {

using robust::broken_invariants;
using robust::describe;
using robust::hero_pictures;
using robust::shadow;

class SceneFuzz : public PlatformTest {};

TEST_F(SceneFuzz, ArbitraryEventStreamsKeepTheSceneRecordInBounds)
{
    const long total = robust::count_from_env("ROBUST_FUZZ_FRAMES", 30000, 1000000);
    const auto pictures = hero_pictures();
    robust::event_source source(20240611u);
    source.way_out_odds = 0.0004;

    scene_state s;
    start_scene(s);
    shadow seen;
    long visits = 1;
    long busiest_sparkles = 0;
    long shots = 0;
    bool was_active = false;
    for (long frame = 0; frame < total; ++frame) {
        const std::vector<SDL_Event> events = source.burst();
        robust::push_all(events);
        bool way_out = false;
        seen.take(events, way_out);
        ++seen.frames;
        fake::delays.clear();
        scene_frame(s);

        const std::string broken = broken_invariants(s, seen, pictures);
        ASSERT_EQ(broken, "") << "frame " << frame << ": " << describe(s);
        ASSERT_EQ(s.quit, way_out) << "frame " << frame << ": only Escape or the close request leave";
        ASSERT_EQ(fake::delays, std::vector<Uint32>{frame_period_ms}) << "frame " << frame;
        fake::audio_log.clear();

        const long live =
            std::count_if(sparkle.begin(), sparkle.end(), [](const sparkle_slot &p) { return p.ttl > 0; });
        busiest_sparkles = std::max(busiest_sparkles, live);
        shots += s.shot_active && !was_active ? 1 : 0;
        was_active = s.shot_active;

        if (s.quit) {   // the visit ends; the menu would start the next one
            start_scene(s);
            seen = shadow{};
            was_active = false;
            ++visits;
        }
    }
    // A stream of the CI's length or more must have reached the scene's busy
    // corners, or it proved little.
    if (total >= 30000) {
        EXPECT_GT(visits, 2);
        EXPECT_GE(busiest_sparkles, 10);
        EXPECT_GT(shots, 0);
    }
    std::printf("%ld frames, %ld visits, %ld projectiles thrown\n", total, visits, shots);
}

}   // namespace
