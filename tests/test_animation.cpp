// Which picture the hero shows, where it is drawn, and the sounds and
// sparkles that go with it.
#include "support/scene_test.h"

#include <functional>

namespace {

using Animation = SceneTest;

std::string picture_at(const scene_state &s, int dx, int dy)
{
    return fake_media::drawn_at(s.player_x + dx, s.player_y + dy);
}

TEST_F(Animation, TheFirstFrameRestsInTheSlowIdleCycle)
{
    frame();
    EXPECT_EQ(s.idle_timer, -1);
    EXPECT_TRUE(sprite() == "idle right 0" || sprite() == "idle right 2") << sprite();
    EXPECT_EQ(picture_at(s, 1, 1), sprite());
    EXPECT_EQ(picture_at(s, 31, 1), sprite());
    EXPECT_EQ(picture_at(s, 32, 1), "") << "idle pictures are one body column wide";

    frames(63);   // frame 64: the breathing half
    EXPECT_EQ(sprite(), "idle right 1");
    EXPECT_EQ(s.blink_frame, -1);
}

TEST_F(Animation, TheEyesCloseInAboutOneRestingHalfInFive)
{
    int closed = 0;
    int halves = 0;
    frames(63);   // the end of the first resting half
    for (int cycle = 0; cycle < 100; ++cycle) {
        ASSERT_EQ(s.frame_count & 64, 0u);
        ++halves;
        closed += sprite() == "idle right 2" ? 1 : 0;
        frames(128);
    }
    EXPECT_GT(closed, halves / 10);
    EXPECT_LT(closed, halves * 3 / 10);
}

TEST_F(Animation, AfterALongWalkTheHeroBreathesFastFor399Frames)
{
    land_on_floor();
    s.idle_timer = 500;
    int fast = 0;
    frames_until([&] {
        if (s.idle_timer <= 100) {
            return true;
        }
        EXPECT_EQ(sprite(), "idle right " + std::to_string((s.frame_count / 16) % 2));
        ++fast;
        return false;
    });
    EXPECT_EQ(fast, 399);
}

TEST_F(Animation, RunPicturesAndFootstepsFollowTheFrameCounter)
{
    land_on_floor();
    stand_at(140, 384);
    press(SDLK_RIGHT);
    int footsteps = 0;
    for (int i = 0; i < 48; ++i) {
        fake::audio_log.clear();
        frame();
        EXPECT_EQ(sprite(), "run right " + std::to_string((s.frame_count / 4) % 6));
        const bool step = fake::sounds_played() == std::vector<std::string>{"thud"};
        EXPECT_EQ(step, s.frame_count % 12 == 3);
        footsteps += step ? 1 : 0;
    }
    EXPECT_EQ(footsteps, 4);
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
    // Frame 0 for 1..3 frames (it waits for a multiple of three), 1 and 2 for three each.
    const auto count = [&](const std::string &name) { return std::count(shown.begin(), shown.end(), name); };
    EXPECT_GE(count("crouch right 0"), 1);
    EXPECT_LE(count("crouch right 0"), 3);
    EXPECT_EQ(count("crouch right 1"), 3);
    EXPECT_EQ(count("crouch right 2"), 3);
    EXPECT_EQ(shown.back(), "crouch right 3");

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
    // Within 8 px of the crouch picture's centre line, just below its bottom row
    // (the sparkle step has since moved it once).
    EXPECT_NEAR(sparkle[0].x, s.player_x + 16, 8 + 2);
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
    EXPECT_TRUE(first.front() == "jump right 0" || first.front() == "jump right 1");
    EXPECT_EQ(std::count(first.begin(), first.end(), "jump right 3") > 0, true);
    EXPECT_EQ(first.back(), "jump right 4") << "landing frame shows the fall picture";

    press(SDLK_x);
    std::vector<std::string> second;
    frames_until([&] {
        second.push_back(sprite());
        return !airborne();
    });
    EXPECT_EQ(std::count(second.begin(), second.end(), "jump right 5"), 13);
    EXPECT_EQ(std::count(second.begin(), second.end(), "jump right 4"), 12);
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
    EXPECT_GE(frames_after_press, 36);
    EXPECT_LE(frames_after_press, 39);
    EXPECT_EQ(s.frame_count % 4, 0u);
    EXPECT_EQ(picture_at(s, -12, 30), "charge left");
    EXPECT_EQ(picture_at(s, -13, 30), "");
    EXPECT_EQ(fake::sounds_played().back(), "charge");

    frame();
    EXPECT_EQ(sprite(), "strike left 6") << "between flashes";
}

// The flash's sparkle takes the generator's next two numbers, the height first;
// the sparkle step then takes one for its picture and one for its drift.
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
    const int height = std::rand() % 64;
    const int across = std::rand() % 44;
    std::rand();
    const int drift = std::rand() % 5 - 2;
    std::srand(7);
    frame();
    ASSERT_EQ(sprite(), "charge right");
    EXPECT_EQ(sparkle[0].x, 300 + across + drift);
    EXPECT_EQ(sparkle[0].y, 384 + height - 4);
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

} // namespace
