// Which picture the hero shows, where it is drawn, and the sounds and
// sparkles that go with it.
#include "support/scene_test.h"

#include <functional>

namespace {

using Animation = SceneTest;

// Pictures in a row, as runs: "idle right 1 x5, idle right 0 x16".
std::string runs(const std::vector<std::string> &pictures)
{
    std::string text;
    for (std::size_t i = 0; i < pictures.size();) {
        std::size_t end = i;
        while (end < pictures.size() && pictures[end] == pictures[i]) {
            ++end;
        }
        text += (text.empty() ? "" : ", ") + pictures[i] + " x" + std::to_string(end - i);
        i = end;
    }
    return text;
}

std::string picture_at(const scene_state &s, int dx, int dy)
{
    return fake_media::drawn_at(s.player_x + dx, s.player_y + dy);
}

TEST_F(Animation, TheFirstFrameRestsInTheSlowIdleCycle)
{
    frame();
    EXPECT_EQ(s.idle_timer, -1);
    EXPECT_EQ(sprite(), "idle right 0") << "the generator's first number, 1804289383, is 3 mod 10: eyes open";
    EXPECT_EQ(picture_at(s, 1, 1), sprite());
    EXPECT_EQ(picture_at(s, 31, 1), sprite());
    EXPECT_EQ(picture_at(s, 32, 1), "") << "idle pictures are one body column wide";

    frames(63);   // frame 64: the breathing half
    EXPECT_EQ(sprite(), "idle right 1");
    EXPECT_EQ(s.blink_frame, -1);
}

// Each resting half draws one number; with nothing else drawing, the halves
// take the generator's numbers in turn, and the eyes close where it gives 0
// or 1 mod 10 (its 10th, 13th and 17th numbers).
TEST_F(Animation, EachRestingHalfDrawsWhetherTheEyesClose)
{
    std::string halves;
    frames(63);   // the end of the first resting half
    for (int cycle = 0; cycle < 20; ++cycle) {
        ASSERT_EQ(s.frame_count & 64, 0u);
        halves += sprite().back();
        frames(128);
    }
    EXPECT_EQ(halves, "00000000020020002000");
}

TEST_F(Animation, AfterALongWalkTheHeroBreathesFastFor399Frames)
{
    land_on_floor();
    s.idle_timer = 500;
    ASSERT_EQ(s.frame_count, 24u);
    std::vector<std::string> fast;
    frames_until([&] {
        if (s.idle_timer <= 100) {
            return true;
        }
        fast.push_back(sprite());
        return false;
    });
    // Frames 25 .. 423 of the visit, in 16-frame turns on the counter (25 .. 31 is the end of one).
    EXPECT_EQ(runs(fast), "idle right 1 x7, "
                          "idle right 0 x16, idle right 1 x16, idle right 0 x16, idle right 1 x16, "
                          "idle right 0 x16, idle right 1 x16, idle right 0 x16, idle right 1 x16, "
                          "idle right 0 x16, idle right 1 x16, idle right 0 x16, idle right 1 x16, "
                          "idle right 0 x16, idle right 1 x16, idle right 0 x16, idle right 1 x16, "
                          "idle right 0 x16, idle right 1 x16, idle right 0 x16, idle right 1 x16, "
                          "idle right 0 x16, idle right 1 x16, idle right 0 x16, idle right 1 x16, "
                          "idle right 0 x8");
    EXPECT_EQ(s.frame_count, 424u);
    EXPECT_EQ(sprite(), "idle right 0") << "the slow cycle's resting half, with the first frame's choice";
}

TEST_F(Animation, RunPicturesAndFootstepsFollowTheFrameCounter)
{
    land_on_floor();
    stand_at(140, 384);
    press(SDLK_RIGHT);
    std::vector<std::string> shown;
    std::vector<Uint32> footsteps;
    for (int i = 0; i < 48; ++i) {
        fake::audio_log.clear();
        frame();
        shown.push_back(sprite());
        if (fake::sounds_played() == std::vector<std::string>{"thud"}) {
            footsteps.push_back(s.frame_count);
        }
    }
    // Frames 25 .. 72: each picture for the four frames of its counter quarter.
    EXPECT_EQ(runs(shown), "run right 0 x3, run right 1 x4, run right 2 x4, run right 3 x4, run right 4 x4, "
                           "run right 5 x4, run right 0 x4, run right 1 x4, run right 2 x4, run right 3 x4, "
                           "run right 4 x4, run right 5 x4, run right 0 x1");
    EXPECT_EQ(footsteps, (std::vector<Uint32>{27, 39, 51, 63}));
    EXPECT_EQ(picture_at(s, -16, 10), sprite()) << "run pictures are centred on the body";
    EXPECT_EQ(picture_at(s, 47, 10), sprite());
}

TEST_F(Animation, CrouchGoesDownThenRisesForOneFrame)
{
    land_on_floor();
    press(SDLK_DOWN);
    std::vector<std::string> shown;
    for (int i = 0; i < 14; ++i) {
        frame();
        shown.push_back(sprite());
    }
    // Frames 25 .. 38: frame 0 until the counter's next multiple of three (27), then three each.
    EXPECT_EQ(runs(shown), "crouch right 0 x3, crouch right 1 x3, crouch right 2 x3, crouch right 3 x5");

    release(SDLK_DOWN);
    frame();
    EXPECT_EQ(sprite(), "crouch right 4");
    frame();
    EXPECT_TRUE(sprite().starts_with("idle")) << sprite();
}

TEST_F(Animation, CrouchSparklesBeginOnceASuperJumpIsReady)
{
    land_on_floor();
    press(SDLK_DOWN);
    frames(21);
    for (const sparkle_slot &spark : sparkle) {
        EXPECT_LE(spark.ttl, 0);
    }
    frame();   // crouch_time is 21 when the picture step reads it
    ASSERT_EQ(sparkle[0].ttl, 9);
    // Centre line 16, less 8, plus the generator's 2nd number mod 17 (15); the
    // sparkle step has since moved it by its 4th mod 5, less 2 (-2), and up 4.
    EXPECT_EQ(sparkle[0].x, 21);
    EXPECT_EQ(sparkle[0].y, s.player_y + 64 - 4);
}

TEST_F(Animation, EveryRiseClimbsThroughItsPictures)
{
    press(SDLK_x);
    std::vector<std::string> first;
    frames_until([&] {
        first.push_back(sprite());
        return !airborne();
    });
    release(SDLK_x);
    frame();
    // 12 climbing frames and the apex with the rise pictures, advancing on even
    // frames; then 10 falling frames, the landing included, with the fall picture.
    EXPECT_EQ(runs(first),
              "jump right 0 x2, jump right 1 x2, jump right 2 x2, jump right 3 x7, jump right 4 x10");

    press(SDLK_x);
    std::vector<std::string> second;
    frames_until([&] {
        second.push_back(sprite());
        return !airborne();
    });
    // A jump after a landing starts again from the first rise picture.
    EXPECT_EQ(runs(second),
              "jump right 0 x2, jump right 1 x2, jump right 2 x2, jump right 3 x7, jump right 4 x12");
}

// Sparkles started in one frame, with the table emptied before it.
int sparkles_started_in(const std::function<void()> &frame)
{
    for (sparkle_slot &spark : sparkle) {
        spark.ttl = 0;
    }
    frame();
    int started = 0;
    for (const sparkle_slot &spark : sparkle) {
        started += spark.ttl > 0 ? 1 : 0;
    }
    return started;
}

TEST_F(Animation, ASuperJumpTrailsOneSparklePerRisingFrameAndANormalJumpNone)
{
    for (const int crouch : {19, 20}) {
        start_scene(s);
        land_on_floor();
        press(SDLK_DOWN);
        frames(crouch);
        press(SDLK_x);   // still crouching: a release first would zero the count
        release(SDLK_DOWN);
        frame();
        int rising_frames = 1;
        int trail = 0;
        for (int limit = 0; s.jumping && limit < 100; ++limit) {
            trail += sparkles_started_in([this] { frame(); });
            ++rising_frames;
        }
        if (crouch == 20) {
            EXPECT_EQ(trail, rising_frames - 1) << "one per frame after the press frame";
            EXPECT_EQ(rising_frames, 17) << "16 climbing frames and the apex frame";
        } else {
            EXPECT_EQ(trail, 0);
        }
        release(SDLK_x);
        frames_until_landed();
    }
}

TEST_F(Animation, StrikeAndChargePicturesHangOffTheBodyOnTheSwingSide)
{
    land_on_floor();
    stand_at(400, 384);
    press(SDLK_LEFT);
    release(SDLK_LEFT);
    press(SDLK_z);
    frames(8);
    EXPECT_EQ(sprite(), "strike left 6");
    EXPECT_EQ(picture_at(s, -48, 5), sprite());
    EXPECT_EQ(picture_at(s, -49, 5), "");

    const int frames_after_press = 7 + frames_until([this] { return sprite() == "charge left"; });
    // Pressed in frame 25: wind-up 25 .. 30, hold from 31, charged (31 hold
    // frames) in 61, and the first flash on the next multiple of four.
    EXPECT_EQ(frames_after_press, 39);
    EXPECT_EQ(s.frame_count, 64u);
    EXPECT_EQ(picture_at(s, -12, 30), "charge left");
    EXPECT_EQ(picture_at(s, -13, 30), "");
    EXPECT_EQ(fake::sounds_played().back(), "charge");

    frame();
    EXPECT_EQ(sprite(), "strike left 6") << "between flashes";
}

// The flash's sparkle takes the generator's next two numbers, the height first;
// the sparkle step then takes one for its picture and one for its drift. From
// seed 7 they are 53 (mod 64), 7 (mod 44), and -1 for the drift.
TEST_F(Animation, AChargeFlashSparklesAtARandomPointOfItsPicture)
{
    land_on_floor();
    stand_at(300, 384);
    s.idle_timer = 1000;   // the standing hero breathes fast: no random blink draw
    press(SDLK_z);
    frames_until([this] { return s.charge_time > 30 && s.frame_count % 4 == 3; });
    for (sparkle_slot &spark : sparkle) {
        spark.ttl = 0;
    }
    std::srand(7);
    frame();
    ASSERT_EQ(sprite(), "charge right");
    EXPECT_EQ(sparkle[0].x, 300 + 7 - 1);
    EXPECT_EQ(sparkle[0].y, 384 + 53 - 4);
}

TEST_F(Animation, AStrikeReplacesTheJumpPictureInTheAir)
{
    land_on_floor();
    press(SDLK_x);
    press(SDLK_z);
    frames(3);
    EXPECT_TRUE(s.jumping);
    EXPECT_EQ(sprite(), "strike right 2");
}

}   // namespace
