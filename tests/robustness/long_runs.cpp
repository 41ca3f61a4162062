// Long play on the game's own path (demoloop, paced by the virtual clock):
// the heap stays flat, and the frame counter's and the millisecond clock's
// wraps leave the pacing and the record's bounds alone.
#include "robustness.h"
#include "scene_invariants.h"
#include "support/game_test.h"

#include <algorithm>
#include <fstream>

namespace {

// Resident pages of this process, from /proc.
long resident_kib()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

class LongRun : public PlatformTest {};

TEST_F(LongRun, AnHourOfPlayNeitherGrowsTheHeapNorDriftsThePacing)
{
    const long frames =
        robust::count_from_env("ROBUST_LONG_FRAMES", 10000, 165000);   // 165000 x 22 ms: 60.5 min
    const long warm_up = frames / 4;   // pools and queues reach their working size first
    robust::event_source player(4242u);
    player.way_out_odds = 0;

    long frame = 0;
    std::size_t heap_after_warm_up = 0;
    long rss_after_warm_up = 0;
    Uint32 clock_after_warm_up = 0;
    long unpaced = 0;
    // The null platform's own records, cleared every frame, must not grow
    // either: room for the busiest frame from the start.
    fake::delays.reserve(16);
    fake::audio_log.reserve(64);
    fake::on_delay = [&] {
        ++frame;
        unpaced += fake::delays.back() == frame_period_ms ? 0 : 1;
        fake::delays.clear();
        fake::audio_log.clear();
        if (frame == warm_up) {
            heap_after_warm_up = robust::heap_in_use();
            rss_after_warm_up = resident_kib();
            clock_after_warm_up = fake::now;
        }
        if (frame == frames - 1) {
            press(SDLK_ESCAPE);   // the next frame is the visit's last
        } else {
            robust::push_all(player.burst());
        }
    };
    demoloop();
    fake::on_delay = nullptr;
    const std::size_t heap_at_end = robust::heap_in_use();
    const long rss_at_end = resident_kib();

    ASSERT_EQ(frame, frames);
    EXPECT_EQ(unpaced, 0) << "frames not paced at 22 ms";
    EXPECT_EQ(fake::now - clock_after_warm_up, static_cast<Uint32>((frames - warm_up) * frame_period_ms));
    // A block kept every 40 frames would come to several times the slack.
    constexpr std::size_t slack = 4096;
    EXPECT_LE(heap_at_end, heap_after_warm_up + slack)
        << "heap bytes in use, after " << warm_up << " frames and at the end";
#if !defined(__SANITIZE_ADDRESS__)
    // (The address sanitizer holds freed blocks back for a while, which shows as resident growth.)
    EXPECT_LE(rss_at_end - rss_after_warm_up, 256)
        << "resident KiB, after " << warm_up << " frames and at the end";
#endif
    std::printf("%ld frames (%.1f virtual minutes): heap %zu -> %zu bytes, resident %ld -> %ld KiB\n", frames,
                static_cast<double>(frames) * frame_period_ms / 60000.0, heap_after_warm_up, heap_at_end,
                rss_after_warm_up, rss_at_end);
}

// Either counter close to its wrap, or both, with frames whose drawing takes
// time, so that the clock also wraps between a frame's start and its pacing:
// every frame still lasts the frame period (or its drawing time, when that is
// longer), and the record stays in bounds while the player does everything.
TEST_F(LongRun, TheFrameCounterAndTheClockWrapWithoutAHitch)
{
    struct wrap_case {
        const char *name;
        Uint32 frame_count;
        Uint32 clock;
        Uint32 drawing_ms;
    };
    const wrap_case cases[] = {
        {"frame counter", 0xffffffffu - 300, 5000, 5},
        {"clock, within a frame's drawing", 0, 0xffffffffu - 22 * 300 - 1, 5},
        {"clock, within a frame's pause", 0, 0xffffffffu - 22 * 300 - 10, 5},
        {"clock one short of a period", 0, 0xffffffffu - 21, 0},
        {"clock, a slow frame across it", 0, 0xffffffffu - 30 * 300, 30},
        {"both", 0xffffffffu - 7, 0xffffffffu - 5, 21},
    };
    const auto pictures = robust::hero_pictures();
    const long frames = robust::count_from_env("ROBUST_WRAP_FRAMES", 1200, 20000);
    for (const wrap_case &c : cases) {
        robust::event_source player(99u);
        player.way_out_odds = 0;
        scene_state s;
        start_scene(s);
        s.frame_count = c.frame_count;
        fake::now = c.clock;
        fake::flip_ms = c.drawing_ms;
        const std::vector<Uint32> pause = c.drawing_ms < frame_period_ms
                                              ? std::vector<Uint32>{frame_period_ms - c.drawing_ms}
                                              : std::vector<Uint32>{};
        robust::shadow seen;
        seen.frames = c.frame_count;
        for (long frame = 0; frame < frames; ++frame) {
            const auto events = player.burst();
            robust::push_all(events);
            bool leaving = false;
            seen.take(events, leaving);
            ++seen.frames;
            const Uint32 before = fake::now;
            fake::delays.clear();
            scene_frame(s);
            fake::audio_log.clear();
            ASSERT_EQ(s.frame_start, before) << c.name << ", frame " << frame;
            ASSERT_EQ(fake::delays, pause) << c.name << ", frame " << frame << " began at " << before;
            ASSERT_EQ(static_cast<Uint32>(fake::now - before), std::max(frame_period_ms, c.drawing_ms))
                << c.name << ", frame " << frame << " began at " << before;
            ASSERT_EQ(robust::broken_invariants(s, seen, pictures), "")
                << c.name << ", frame " << frame << ": " << robust::describe(s);
        }
        fake::flip_ms = 0;
        EXPECT_EQ(s.frame_count, static_cast<Uint32>(c.frame_count + static_cast<Uint32>(frames))) << c.name;
        if (c.frame_count > 0xf0000000u) {
            EXPECT_LT(s.frame_count, c.frame_count) << c.name << ": the counter did wrap";
        }
        if (c.clock > 0xf0000000u) {
            EXPECT_LT(fake::now, c.clock) << c.name << ": the clock did wrap";
        }
    }
}

}   // namespace
