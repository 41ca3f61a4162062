// The scene's frame loop, its pacing and music, the level and its probe.
#include "support/scene_test.h"

#include <set>
#include <tuple>
#include <utility>

namespace {

using SceneLoop = SceneTest;

TEST(Bump, EdgesOfTheMapAndTheLevelsCells)
{
    struct probe {
        int x, y;
        bool solid;
    };
    const probe probes[] = {
        {-1, 100, false},  {-31, 100, false}, {-32, 100, true},   // truncation keeps -31..-1 in column 0
        {639, 100, false}, {640, 100, true},                      // right edge
        {100, -31, false}, {100, -32, true},                      // top edge
        {100, 479, true},  {100, 480, true},                      // the floor row, then below the map
        {96, 448, true},   {100, 420, true},  {64, 420, false},   // floor, column 3, beside it
        {96, 320, true},   {96, 319, false},                      // top of the column
        {480, 352, true},  {448, 352, false},                     // pyramid top (15) and beside it
        {224, 416, true},  {192, 416, false},                     // the ledge's prop and the gap
        {0, 447, false},   {639, 448, true},
    };
    for (const probe &p : probes) {
        EXPECT_EQ(bump(p.x, p.y), p.solid) << "at (" << p.x << ", " << p.y << ")";
    }
}

// The level the hero collides with is the level drawn: one block picture
// per solid cell, 8 px above it, and none elsewhere. (What the level holds is
// pinned by the golden replays, whose first frame lists every block.)
TEST_F(SceneLoop, EverySolidCellIsDrawnAsOneBlockAndNoOtherIs)
{
    std::multiset<std::pair<int, int>> drawn;
    fake::on_blit = [&drawn](SDL_Surface *picture, const SDL_Rect *, Sint16 x, Sint16 y) {
        if (picture == img_blocks) {
            drawn.insert({x, y});
        }
    };
    frames(1);
    fake::on_blit = nullptr;
    std::multiset<std::pair<int, int>> solid;
    for (int row = 0; row < map_rows; ++row) {
        for (int column = 0; column < map_columns; ++column) {
            if (bump(column * tile_size + tile_size / 2, row * tile_size + tile_size / 2)) {
                solid.insert({column * tile_size, row * tile_size - 8});
            }
        }
    }
    EXPECT_EQ(drawn, solid);
    EXPECT_EQ(drawn.size(), 38u);
}

TEST(FramePause, PadsFastFramesAndNeverMakesUpSlowOnes)
{
    struct timing {
        Uint32 start, now, pause;
    };
    const timing cases[] = {
        {1000, 1000, 22},
        {1000, 1021, 1},
        {1000, 1022, 0},
        {1000, 1500, 0},                  // a slow frame is followed at once, with no catch-up
        {0xfffffff0u, 0xfffffff5u, 17},   // the end of the frame lies past the wrap
        {0xfffffff0u, 3, 3},              // ... and the clock has wrapped too
        {0xffffffe0u, 5, 0},              // a slow frame across the wrap: no 49-day wait
    };
    for (const timing &t : cases) {
        EXPECT_EQ(frame_pause(t.start, t.now), t.pause) << t.start << " -> " << t.now;
    }
}

// A visit begins with the gong, then its first frame shows the hero standing
// at the left edge inside the floor row, facing right, whatever the last
// visit left held; the tune starts at that frame's end.
TEST_F(SceneLoop, TheFirstFrameShowsTheHeroStandingInTheFloorRowAfterTheGong)
{
    press(SDLK_LEFT);
    press(SDLK_DOWN);
    press(SDLK_z);
    frames(10);   // left with the keys held
    fake::audio_log.clear();
    fake::music_playing = false;

    start_scene(s);
    frames(1);
    EXPECT_EQ(fake_media::drawn_at(0, 416), "idle right 0");
    EXPECT_EQ(fake_media::drawn_at(31, 479), "idle right 0");
    EXPECT_NE(fake_media::drawn_at(0, 415), "idle right 0");
    EXPECT_EQ(fake::audio_log, (std::vector<std::string>{"play gong", "start tune game"}));
}

TEST_F(SceneLoop, EveryVisitStartsAfreshWithNoSparklesOrProjectile)
{
    press(SDLK_RIGHT);
    press(SDLK_z);
    frames(40);
    add_sparkle(300, 300);
    s.shot_active = true;
    s.player_x = 200;

    start_scene(s);
    scene_state fresh;
    start_scene(fresh);
    EXPECT_EQ(s, fresh);
    for (const sparkle_slot &spark : sparkle) {
        EXPECT_LE(spark.ttl, 0);
    }
}

TEST_F(SceneLoop, DrawsTheBlocksLiftedOverAGreyBackground)
{
    frames(1);
    // Floor cell (row 14, column 5) is drawn from y = 440; the column's top
    // block (row 10, column 3) from y = 312, 8 px above its cell.
    EXPECT_EQ(fake_media::drawn_at(170, 441), "block top");
    EXPECT_EQ(fake_media::drawn_at(170, 448), "block");
    EXPECT_EQ(fake_media::drawn_at(100, 312), "block top");
    EXPECT_EQ(fake_media::drawn_at(100, 311), "");
    // In a stack the higher block is drawn last, over the top face of the one below.
    EXPECT_EQ(fake_media::drawn_at(100, 410), "block");
    EXPECT_EQ(fake_media::drawn_at(100, 442), "block");
    EXPECT_EQ(fake_media::drawn_at(300, 100), "");
    const auto *pixels = static_cast<const Uint16 *>(screen->pixels);
    EXPECT_EQ(pixels[100 * screen->pitch / 2 + 300], color_grey);
}

TEST_F(SceneLoop, EachFrameIsPacedAndKeepsTheTunePlaying)
{
    fake::audio_log.clear();
    frames(1);
    EXPECT_EQ(fake::delays, std::vector<Uint32>{22});
    EXPECT_EQ(fake::audio_log, std::vector<std::string>{"start tune game"});
    EXPECT_EQ(s.frame_count, 1u);

    frames(3);   // the tune is playing: nothing more to start
    EXPECT_EQ(fake::audio_log.size(), 1u);

    fake::music_playing = false;   // the tune ran out
    frames(1);
    EXPECT_EQ(fake::audio_log.back(), "start tune game");

    // The pause makes up the rest of the period from the frame's start; a
    // frame whose drawing takes longer is followed at once.
    for (const Uint32 drawing : {5u, 21u, 22u, 30u}) {
        fake::flip_ms = drawing;
        fake::delays.clear();
        const Uint32 start = fake::now;
        frames(1);
        EXPECT_EQ(fake::now - start, std::max(drawing, frame_period_ms)) << drawing;
        EXPECT_EQ(fake::delays.size(), drawing < frame_period_ms ? 1u : 0u) << drawing;
    }
}

TEST_F(SceneLoop, PressAndReleaseInOneFrameTurnsWithoutWalking)
{
    s.player_y = 384;   // on top of the floor, free to walk
    press(SDLK_LEFT);
    release(SDLK_LEFT);
    s.player_x = 200;
    frames(1);
    EXPECT_EQ(s.facing, facing_left);
    EXPECT_EQ(s.key_left, SDL_KEYUP);
    EXPECT_EQ(s.player_x, 200);
}

TEST_F(SceneLoop, KeysAndEventsTheSceneDoesNotUseChangeNothing)
{
    scene_state control = s;
    push_mouse_motion();
    press(SDLK_UP);
    press(SDLK_a);
    release(SDLK_ESCAPE);
    release(SDLK_RETURN);
    frames(1);
    std::srand(1);
    scene_frame(control);
    control.frame_start = s.frame_start;
    EXPECT_EQ(s, control);
    EXPECT_FALSE(s.quit);
}

// A whole visit: the frame in which the way out arrives still runs to its
// end, then every sound stops.
TEST_F(SceneLoop, EscapeOrTheCloseRequestEndTheVisitAfterTheirFrame)
{
    for (const bool close_request : {false, true}) {
        fake::reset();
        if (close_request) {
            push_close_request();
        } else {
            press(SDLK_ESCAPE);
        }
        demoloop();
        EXPECT_EQ(fake::delays, std::vector<Uint32>{22}) << "one paced frame";
        const std::vector<std::string> expected = {"play gong", "start tune game", "halt channels",
                                                   "halt music"};
        EXPECT_EQ(fake::audio_log, expected);
    }
}

TEST_F(SceneLoop, WithAudioOffTheSceneMakesNoAudioCallAtAll)
{
    use_audio = false;
    fake::reset();
    fake::on_delay = [n = 0]() mutable {
        if (++n == 30) {
            press(SDLK_ESCAPE);
        }
    };
    press(SDLK_RIGHT);
    press(SDLK_x);
    press(SDLK_z);
    demoloop();
    EXPECT_EQ(fake::audio_calls, 0);
    EXPECT_EQ(fake::delays.size(), 31u);
}

}   // namespace
