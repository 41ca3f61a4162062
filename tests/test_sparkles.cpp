// The sparkle table: twelve slots that live ten frames each.
#include "support/scene_test.h"

namespace {

using Sparkles = SceneTest;

int live_sparkles()
{
    int live = 0;
    for (const sparkle_slot &spark : sparkle) {
        live += spark.ttl > 0 ? 1 : 0;
    }
    return live;
}

TEST_F(Sparkles, ASparkleTakesTheLowestFreeSlotAndIsDroppedWhenAllAreLive)
{
    for (int i = 0; i < 12; ++i) {
        add_sparkle(100 + i, 50);
    }
    sparkle[3].ttl = 0;
    add_sparkle(400, 60);
    EXPECT_EQ(sparkle[3].x, 400);
    EXPECT_EQ(sparkle[3].ttl, 10);

    const auto before = sparkle;
    add_sparkle(500, 70);
    for (std::size_t i = 0; i < sparkle.size(); ++i) {
        EXPECT_EQ(sparkle[i].x, before[i].x);
        EXPECT_EQ(sparkle[i].ttl, before[i].ttl);
    }
}

TEST_F(Sparkles, ASparkleShowsForTenFramesRising36Pixels)
{
    add_sparkle(500, 200);
    int shown = 0;
    int last_y = 0;
    for (int i = 0; i < 12; ++i) {
        const int y = sparkle[0].y;
        const int x = sparkle[0].x;
        const bool live = sparkle[0].ttl > 0;
        frame();
        if (live) {
            ++shown;
            last_y = y;
            // Centred on its point: the 8x8 picture's corner is 4 px up and left.
            EXPECT_TRUE(fake_media::drawn_at(x - 4, y - 4).starts_with("sparkle"));
            EXPECT_TRUE(fake_media::drawn_at(x + 3, y + 3).starts_with("sparkle"));
            EXPECT_EQ(fake_media::drawn_at(x - 5, y - 5), "");
        }
    }
    EXPECT_EQ(shown, 10);
    EXPECT_EQ(last_y, 200 - 36);
    EXPECT_EQ(live_sparkles(), 0);
}

// Each frame takes one number for the picture, then one for a drift of -2 .. +2.
TEST_F(Sparkles, ASparkleWandersByTheGeneratorsDrifts)
{
    frame();   // the first frame's blink draw takes the generator's first number
    add_sparkle(500, 300);
    std::vector<int> xs;
    for (int i = 0; i < 10; ++i) {
        frame();
        xs.push_back(sparkle[0].x);
    }
    // The generator's 3rd, 5th, 7th ... numbers mod 5, less 2: +0, +1, -1, +2, 0, -2, +1, -2, 0, -1.
    EXPECT_EQ(xs, (std::vector<int>{500, 501, 500, 502, 502, 500, 501, 499, 499, 498}));
}

TEST_F(Sparkles, AFullTableDropsNewSparklesUntilOneRunsOut)
{
    for (int i = 0; i < 12; ++i) {
        add_sparkle(600, -20);   // off the screen: clipped, but alive all the same
    }
    frames(5);
    add_sparkle(100, 100);
    EXPECT_EQ(live_sparkles(), 12);
    frames(5);
    EXPECT_EQ(live_sparkles(), 0);
}

}   // namespace
