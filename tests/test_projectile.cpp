// The projectile thrown by a charged strike.
#include "support/scene_test.h"

namespace {

using Projectile = SceneTest;

// Fixture for the tests that launch through the keys; the plain Projectile tests set the shot's
// fields directly.
class ProjectileLaunch : public SceneTest {
protected:
    // Holds the strike through its six wind-up frames and a full charge, then lets go.
    void throw_shot()
    {
        press(SDLK_z);
        frames(6 + charged_after + 1);
        // The release takes effect in the next frame, so the shot is launched only once the caller
        // runs one.
        release(SDLK_z);
    }
};

TEST_F(ProjectileLaunch, FliesRightAcrossTheScreenFromBesideTheHero)
{
    throw_shot();
    std::vector<int> drawn;
    // More frames than the flight needs, so the rest show that the ended shot stays ended.
    for (int i = 0; i < 45; ++i) {
        frame();
        if (s.shot_active) {
            drawn.push_back(s.shot_x);
            if (s.shot_x + 8 < 640) {
                EXPECT_TRUE(fake_media::drawn_at(s.shot_x + 8, s.shot_y + 8).starts_with("shot right"));
            }
        }
    }
    // In steps of 16 px, 37 + 37 * 16 = 629 is the 38th position; the next, 645, is past 640 and
    // ends the flight.
    ASSERT_EQ(drawn.size(), 38u);
    EXPECT_EQ(drawn.front(), 37);
    EXPECT_EQ(drawn.back(), 629);
    EXPECT_EQ(s.shot_y, 416 + 20);
}

TEST_F(ProjectileLaunch, ThrownLeftFromTheLeftEdgeEndsUnseen)
{
    press(SDLK_LEFT);
    release(SDLK_LEFT);
    throw_shot();
    frame();
    EXPECT_FALSE(s.shot_active);
    // Already beyond the left bound of -32 after its first frame, so it is never seen.
    EXPECT_EQ(s.shot_x, -53);
}

TEST_F(ProjectileLaunch, ASecondChargedReleaseRestartsItFromTheHero)
{
    throw_shot();
    // Also lets the follow-through finish, since a strike pressed during it would be cancelled.
    frames(10);
    ASSERT_TRUE(s.shot_active);
    throw_shot();
    frame();
    EXPECT_EQ(s.shot_x, 37);
}

TEST_F(Projectile, TheBoundsAreStrict)
{
    struct flight {
        int from_x, dx;
        bool still_flying;
    };
    const flight flights[] = {
        {624, 16, true},   // reaches the screen's width: still in flight
        {640, 16, false},
        {-16, -16, true},   // reaches minus the picture's width (32)
        {-32, -16, false},
    };
    // The bound is tested after the move: 624 + 16 = 640 still flies, 640 + 16 = 656 does not.
    for (const flight &f : flights) {
        s.shot_active = true;
        s.shot_x = f.from_x;
        s.shot_y = 100;
        s.shot_dx = f.dx;
        frame();
        EXPECT_EQ(s.shot_active, f.still_flying) << f.from_x;
    }
}

TEST_F(Projectile, ItsPictureFollowsTheHerosFacingAndTheCounter)
{
    s.shot_active = true;
    s.shot_x = 300 - 16;
    s.shot_y = 100;
    s.shot_dx = 16;
    // A tap within one frame turns the hero without a step, so he faces left while the shot flies
    // right.
    press(SDLK_LEFT);
    release(SDLK_LEFT);
    // Frames 1 .. 9 of the visit: picture 1 while the counter has its bit 2 set.
    std::vector<std::string> shown;
    for (int i = 0; i < 9; ++i) {
        frame();
        shown.push_back(fake_media::drawn_at(s.shot_x + 4, s.shot_y + 4));
    }
    const std::vector<std::string> expected = {"shot left 0", "shot left 0", "shot left 0",
                                               "shot left 1", "shot left 1", "shot left 1",
                                               "shot left 1", "shot left 0", "shot left 0"};
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(s.shot_dx, 16) << "turning does not change its course";
}

}   // namespace
