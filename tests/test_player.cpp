// The hero's controls: walking, jumping, crouching and striking, frame by frame.
#include "support/scene_test.h"

namespace {

using Controls = SceneTest;

TEST_F(Controls, TheStartPositionRunsOnTheSpotUntilTheFirstJump)
{
    press(SDLK_RIGHT);
    frames(20);
    EXPECT_EQ(s.player_x, 0);
    EXPECT_EQ(s.player_y, 416);
    EXPECT_TRUE(sprite().starts_with("run right"));

    press(SDLK_x);
    release(SDLK_x);   // a tap within one frame cuts the jump before it moves
    frames_until_landed();
    EXPECT_EQ(s.player_y, 416);

    press(SDLK_x);
    frames_until_landed();
    EXPECT_EQ(s.player_y, floor_top);
    frames(5);
    EXPECT_EQ(s.player_x, 60) << "walked in the air and on the floor up to the column";
}

// What the rules of motion make of a rise from `speed`: each frame moves the
// hero by its speed before gravity slows it, the frame in which the speed
// reaches 0 is the apex, and on level ground the fall mirrors the rise.
struct arc {
    int climb;
    int frames_in_air;   // the press frame to the landing frame
};
arc arc_from(int speed)
{
    int climb = 0;
    int rising_frames = 0;
    for (int v = speed; v < 0; v += gravity) {
        climb -= v;
        ++rising_frames;
    }
    return {climb, 2 * rising_frames + 1};
}

// One frame short of the crouch a super jump needs gives a normal jump.
TEST_F(Controls, AJumpRisesByItsSpeedsAndACrouchLongEnoughMakesItASuperJump)
{
    struct crouch_case {
        int crouch_frames;
        int speed;
        const char *sound;
    };
    const crouch_case cases[] = {
        {superjump_crouch - 1, jump_speed, "jump"},
        {superjump_crouch, superjump_speed, "superjump"},
    };
    for (const crouch_case &c : cases) {
        start_scene(s);
        stand_on_floor(320);
        press(SDLK_DOWN);
        frames(c.crouch_frames);
        EXPECT_EQ(s.crouch_time, c.crouch_frames);
        fake::audio_log.clear();
        press(SDLK_x);
        const flight jump = fly();
        const arc expected = arc_from(c.speed);
        EXPECT_EQ(jump.top, floor_top - expected.climb) << c.crouch_frames;
        EXPECT_EQ(jump.frames, expected.frames_in_air) << c.crouch_frames;
        EXPECT_EQ(s.player_y, floor_top) << "lands where it started";
        EXPECT_EQ(fake::sounds_played(), (std::vector<std::string>{c.sound, "thud"})) << c.crouch_frames;
        release(SDLK_DOWN);
        release(SDLK_x);
        frame();
    }
}

TEST_F(Controls, CrouchTimeCountsOnlyOnTheGroundWithTheStrikeKeyUp)
{
    stand_on_floor();
    press(SDLK_DOWN);
    frames(10);
    EXPECT_EQ(s.crouch_time, 10);
    press(SDLK_z);
    frame();
    EXPECT_EQ(s.crouch_time, 0) << "holding the strike key";
    release(SDLK_z);
    frames(3);
    EXPECT_EQ(s.crouch_time, 3);
    release(SDLK_DOWN);
    frame();
    EXPECT_EQ(s.crouch_time, 0) << "down arrow released";
}

TEST_F(Controls, LettingGoOfJumpStopsTheRiseAtOnce)
{
    stand_on_floor();
    press(SDLK_x);
    frames(5);
    const int y = s.player_y;
    release(SDLK_x);
    frame();
    EXPECT_EQ(s.player_y, y);
    EXPECT_EQ(s.vel_y, 1);
    EXPECT_TRUE(s.falling);
    EXPECT_FALSE(s.jumping);
    frames_until_landed();
    EXPECT_EQ(s.player_y, floor_top);
}

TEST_F(Controls, AJumpPressInTheOpenAirIsIgnored)
{
    stand_on_floor(320);
    press(SDLK_x);
    frames_until([this] { return s.falling; });   // the apex
    release(SDLK_x);
    frame();
    ASSERT_TRUE(s.falling);
    const scene_state before = s;
    press(SDLK_x);   // nothing solid under the feet
    frame();
    EXPECT_EQ(s.vel_y, before.vel_y + 1);
    EXPECT_EQ(fake::sounds_played(), std::vector<std::string>{"jump"});
}

TEST_F(Controls, WallsAndScreenEdgesStopAWalk)
{
    struct walk {
        int from_x;
        SDLKey key;
        int stops_at;
    };
    const walk walks[] = {
        {0, SDLK_RIGHT, 60},      // 4 px short of the column starting at 96
        {300, SDLK_LEFT, 256},    // flush with the ledge's prop ending at 255
        {576, SDLK_RIGHT, 604},   // the probe at 640 is outside the map
        {8, SDLK_LEFT, 0},        // the clamp, not the map, stops it
    };
    for (const walk &w : walks) {
        stand_on_floor(w.from_x);
        press(w.key);
        frames(100);
        release(w.key);
        frame();
        EXPECT_EQ(s.player_x, w.stops_at) << "from " << w.from_x;
        EXPECT_EQ(s.player_y, floor_top);
    }
}

TEST_F(Controls, WithBothArrowsHeldTheRightStepWins)
{
    stand_on_floor(300);
    press(SDLK_RIGHT);
    press(SDLK_LEFT);
    frames(5);
    EXPECT_EQ(s.facing, facing_left);
    EXPECT_EQ(s.player_x, 300 + 5 * walk_step);

    stand_on_floor(60);   // right blocked by the column: the left step is taken
    frame();
    EXPECT_EQ(s.player_x, 60 - walk_step);
}

TEST_F(Controls, WalkingOffALedgeFallsToTheFloor)
{
    stand_at(128, 320);   // on the ledge
    press(SDLK_RIGHT);
    frames_until([this] { return airborne(); });
    EXPECT_EQ(s.player_x, 256) << "the first x with nothing under either support point";
    const int frames_falling = frames_until_landed();
    EXPECT_EQ(frames_falling, 12) << "from rest, 0 + 1 + ... + 11 = 66 px reach the floor's top";
    EXPECT_EQ(s.player_y, floor_top);
    EXPECT_EQ(fake::sounds_played().back(), "thud");
}

TEST_F(Controls, ARiseThroughABlockLandsOnItsTopAtTheApex)
{
    stand_on_floor(64);   // beside the column, whose cells the right support point reaches
    press(SDLK_x);
    const int frames_in_air = frames_until_landed();
    EXPECT_EQ(frames_in_air, -jump_speed + 1) << "the rise and its apex frame";
    EXPECT_EQ(s.player_y, 288) << "on the column's second block, inside its top one";
}

TEST_F(Controls, AHeroAboveTheMapFallsAlthoughItsProbesFindItSolid)
{
    stand_at(300, -100);   // the support probe at y = -36 lies outside the map
    frame();
    EXPECT_TRUE(s.falling);
}

TEST_F(Controls, TheDuckSoundNeedsTheGroundAndTheStrikeKeyUp)
{
    stand_on_floor();
    press(SDLK_DOWN);
    release(SDLK_DOWN);
    press(SDLK_z);
    press(SDLK_DOWN);
    release(SDLK_DOWN);
    release(SDLK_z);
    press(SDLK_x);
    press(SDLK_DOWN);
    frame();
    EXPECT_EQ(fake::sounds_played(), (std::vector<std::string>{"duck", "jump"}));
}

TEST_F(Controls, IdleTimerRisesToFiveHundredAndNeverOverflows)
{
    stand_on_floor(300);
    s.idle_timer = idle_timer_ceiling - 2;
    press(SDLK_LEFT);
    frames(5);
    EXPECT_EQ(s.idle_timer, idle_timer_ceiling);
    release(SDLK_LEFT);
    s.idle_timer = INT_MIN + 1;
    frames(3);
    EXPECT_EQ(s.idle_timer, INT_MIN);
}

TEST_F(Controls, HeldKeyCountersStopAtTheLargestInt)
{
    stand_on_floor();
    press(SDLK_DOWN);
    frame();
    s.crouch_time = INT_MAX;
    frame();
    EXPECT_EQ(s.crouch_time, INT_MAX);
    release(SDLK_DOWN);
    press(SDLK_z);
    frames(10);
    s.charge_time = INT_MAX;
    frame();
    EXPECT_EQ(s.charge_time, INT_MAX);
}

// Strike phases: wind-up 0..5 one frame each, hold at 6 while the key is
// held, then 7, 8, 9 on the counter's multiples of three.
TEST_F(Controls, AStrikeWindsUpHoldsAndFollowsThrough)
{
    stand_on_floor();
    press(SDLK_z);
    std::vector<int> shown;
    for (int i = 0; i < 8; ++i) {
        frame();
        shown.push_back(s.strike_frame);
    }
    EXPECT_EQ(shown, (std::vector<int>{1, 2, 3, 4, 5, 6, 6, 6}));
    EXPECT_EQ(sprite(), "strike right 6");
    EXPECT_EQ(s.charge_time, 2);

    release(SDLK_z);
    frame();
    EXPECT_EQ(s.charge_time, 0);
    EXPECT_EQ(fake::sounds_played(), std::vector<std::string>{"thwack"});
    // Released in frame 9: 7, advanced at once to 8 (9 is a multiple of three),
    // 9 from frame 12, and over in frame 15.
    const int frames_to_end = 1 + frames_until([this] { return s.strike_frame == 0; });
    EXPECT_EQ(frames_to_end, 7);
}

TEST_F(Controls, APressDuringTheFollowThroughIsCancelled)
{
    stand_on_floor();
    press(SDLK_z);
    frames(3);
    release(SDLK_z);   // during the wind-up: straight to the follow-through
    frame();
    EXPECT_EQ(s.strike_frame, 7) << "frame 4 is no multiple of three: no advance yet";
    press(SDLK_z);
    frame();
    EXPECT_EQ(s.key_strike, SDL_KEYUP);
    frames_until([this] { return s.strike_frame == 0; });
    frames(5);
    EXPECT_EQ(s.strike_frame, 0) << "the cancelled press starts no new strike";
}

TEST_F(Controls, AHeldStrikeStopsAWalkOnTheGroundButNotInTheAir)
{
    stand_on_floor(300);
    press(SDLK_RIGHT);
    press(SDLK_z);
    frames(5);
    EXPECT_EQ(s.player_x, 300);
    press(SDLK_x);
    frames(5);
    EXPECT_EQ(s.player_x, 300 + 5 * walk_step);
}

// The wind-up takes six frames (strike pictures 0 .. 5); then every held
// frame counts towards the charge.
TEST_F(Controls, OnlyAReleaseAfterAFullChargeLaunches)
{
    for (const int hold : {charged_after, charged_after + 1}) {
        start_scene(s);
        press(SDLK_z);
        frames(6 + hold);
        ASSERT_EQ(s.charge_time, hold);
        release(SDLK_z);
        frame();
        EXPECT_EQ(s.shot_active, hold > charged_after) << hold;
        EXPECT_EQ(s.charge_time, 0);
    }
}

}   // namespace
