// The fixture shared by the game's tests: fake media installed, audio "on",
// an empty event queue, the virtual clock, and the C library's generator back
// at its unseeded start, so every test sees the same random numbers.
#pragma once

#include "fake_media.h"
#include "fake_platform.h"
#include "game.h"
#include "key_events.h"

#include <gtest/gtest.h>

#include <cstdlib>

// A clean platform: nothing recorded, audio on, no events waiting, and the
// C library's generator back at its unseeded start.
inline void fresh_platform()
{
    fake::reset();
    use_audio = true;
    drain_events();
    std::srand(1);
}

class GameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake_media::install();
        fresh_platform();
    }
    void TearDown() override
    {
        fake::on_delay = nullptr;
        drain_events();
    }
};
