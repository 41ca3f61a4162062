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

// Standing lowers the idle timer by one a frame; above the threshold of a
// recent walk the hero breathes fast, each picture for its turn of the counter.
TEST_F(Animation, AfterALongWalkTheHeroBreathesFastUntilTheTimerFallsToTheThreshold)
{
    stand_on_floor();
    s.idle_timer = idle_timer_ceiling;
    std::vector<std::string> fast;
    frames_until([&] {
        if (s.idle_timer <= walked_lately) {
            return true;
        }
        fast.push_back(sprite());
        return false;
    });
    EXPECT_EQ(fast.size(), static_cast<std::size_t>(idle_timer_ceiling - walked_lately - 1));
    // Frames 1 .. 399: the first turn is cut short by the counter, the last by the timer.
    std::vector<std::string> turns;
    std::vector<std::size_t> lengths;
    for (std::size_t i = 0; i < fast.size(); ++i) {
        if (i == 0 || fast[i] != fast[i - 1]) {
            turns.push_back(fast[i]);
            lengths.push_back(0);
        }
        ++lengths.back();
    }
    for (std::size_t t = 0; t < turns.size(); ++t) {
        EXPECT_EQ(turns[t], t % 2 == 0 ? "idle right 0" : "idle right 1") << "turn " << t;
        if (t > 0 && t + 1 < turns.size()) {
            EXPECT_EQ(lengths[t], fast_idle_frames) << "turn " << t;
        }
    }
    EXPECT_EQ(lengths.front(), fast_idle_frames - 1) << "the counter's first turn begins at frame 0";
    EXPECT_TRUE(s.blink_frame == 0 || s.blink_frame == 2) << "the slow cycle's resting half draws its blink";
}

TEST_F(Animation, RunPicturesAndFootstepsFollowTheFrameCounter)
{
    stand_on_floor(140);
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
    // Frames 1 .. 48: each picture for the four frames of its counter quarter.
    EXPECT_EQ(runs(shown), "run right 0 x3, run right 1 x4, run right 2 x4, run right 3 x4, run right 4 x4, "
                           "run right 5 x4, run right 0 x4, run right 1 x4, run right 2 x4, run right 3 x4, "
                           "run right 4 x4, run right 5 x4, run right 0 x1");
    EXPECT_EQ(footsteps, (std::vector<Uint32>{3, 15, 27, 39}));
    EXPECT_EQ(picture_at(s, -16, 10), sprite()) << "run pictures are centred on the body";
    EXPECT_EQ(picture_at(s, 47, 10), sprite());
}

TEST_F(Animation, CrouchGoesDownThenRisesForOneFrame)
{
    stand_on_floor();
    press(SDLK_DOWN);
    std::vector<std::string> shown;
    for (int i = 0; i < 14; ++i) {
        frame();
        shown.push_back(sprite());
    }
    // Frames 1 .. 14: frame 0 until the counter's next multiple of three (3), then three each.
    EXPECT_EQ(runs(shown), "crouch right 0 x3, crouch right 1 x3, crouch right 2 x3, crouch right 3 x5");

    release(SDLK_DOWN);
    frame();
    EXPECT_EQ(sprite(), "crouch right 4");
    frame();
    EXPECT_TRUE(sprite().starts_with("idle")) << sprite();
}

TEST_F(Animation, CrouchSparklesBeginOnceASuperJumpIsReady)
{
    stand_on_floor();
    press(SDLK_DOWN);
    frames(crouch_sparkle_after + 1);
    for (const sparkle_slot &spark : sparkle) {
        EXPECT_LE(spark.ttl, 0);
    }
    frame();   // the picture step reads the crouch time before this frame counts
    ASSERT_EQ(sparkle[0].ttl, 9);
    // Centre line 16, less 8, plus the generator's 2nd number mod 17 (15), the
    // 1st having gone to the first frame's blink; the
    // sparkle step has since moved it by its 4th mod 5, less 2 (-2), and up 4.
    EXPECT_EQ(sparkle[0].x, 21);
    EXPECT_EQ(sparkle[0].y, s.player_y + 64 - 4);
}

TEST_F(Animation, TheFirstRiseClimbsThroughItsPicturesAndLaterRisesShowFrameFive)
{
    press(SDLK_x);
    std::vector<std::string> first;
    frames_until([&] {
        first.push_back(sprite());
        return !airborne();
    });
    release(SDLK_x);
    frame();
    // The climbing frames and the apex show the rise pictures, advancing on
    // even frames up to 3; the falling frames, the landing included, the fall picture.
    const std::size_t rising = static_cast<std::size_t>(-jump_speed + 1);
    ASSERT_GT(first.size(), rising);
    const std::vector<std::string> climb(first.begin(), first.begin() + static_cast<long>(rising));
    const std::vector<std::string> fall(first.begin() + static_cast<long>(rising), first.end());
    EXPECT_EQ(runs(climb), "jump right 0 x2, jump right 1 x2, jump right 2 x2, jump right 3 x" +
                               std::to_string(rising - 6));
    EXPECT_EQ(runs(fall), "jump right 4 x" + std::to_string(fall.size()));

    press(SDLK_x);
    std::vector<std::string> second;
    frames_until([&] {
        second.push_back(sprite());
        return !airborne();
    });
    EXPECT_EQ(std::count(second.begin(), second.end(), "jump right 5"), -jump_speed + 1);
    EXPECT_EQ(std::count(second.begin(), second.end(), "jump right 4"), -jump_speed);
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
    for (const int crouch : {superjump_crouch - 1, superjump_crouch}) {
        start_scene(s);
        stand_on_floor();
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
        if (crouch == superjump_crouch) {
            EXPECT_EQ(trail, rising_frames - 1) << "one per frame after the press frame";
            EXPECT_EQ(rising_frames, -superjump_speed + 1) << "the climbing frames and the apex frame";
        } else {
            EXPECT_EQ(trail, 0);
        }
        release(SDLK_x);
        frames_until_landed();
    }
}

TEST_F(Animation, StrikeAndChargePicturesHangOffTheBodyOnTheSwingSide)
{
    stand_on_floor(400);
    press(SDLK_LEFT);
    release(SDLK_LEFT);
    press(SDLK_z);
    frames(8);
    EXPECT_EQ(sprite(), "strike left 6");
    EXPECT_EQ(picture_at(s, -48, 5), sprite());
    EXPECT_EQ(picture_at(s, -49, 5), "");

    frames_until([this] { return sprite() == "charge left"; });
    // Pressed in frame 1: wind-up 1 .. 6, hold from 7, charged once the hold
    // has passed its threshold, and the first flash on the counter's next beat.
    const Uint32 charged_in = 1 + 6 + charged_after;
    EXPECT_EQ(s.frame_count, (charged_in + flash_cadence - 1) / flash_cadence * flash_cadence);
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
    stand_on_floor(300);
    s.idle_timer = 1000;   // the standing hero breathes fast: no random blink draw
    press(SDLK_z);
    frames_until([this] {
        return s.charge_time > charged_after && s.frame_count % flash_cadence == flash_cadence - 1;
    });
    for (sparkle_slot &spark : sparkle) {
        spark.ttl = 0;
    }
    std::srand(7);
    frame();
    ASSERT_EQ(sprite(), "charge right");
    EXPECT_EQ(sparkle[0].x, 300 + 7 - 1);
    EXPECT_EQ(sparkle[0].y, floor_top + 53 - sparkle_rise);
}

TEST_F(Animation, AStrikeReplacesTheJumpPictureInTheAir)
{
    stand_on_floor();
    press(SDLK_x);
    press(SDLK_z);
    frames(3);
    EXPECT_TRUE(s.jumping);
    EXPECT_EQ(sprite(), "strike right 2");
}

}   // namespace
