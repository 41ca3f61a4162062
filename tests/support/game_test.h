// The fixtures shared by the game's tests: fake media installed (or the real
// media, for the robustness runs), audio "on", an empty event queue, the
// virtual clock, and the C library's generator back at its unseeded start,
// so every test sees the same random numbers.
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

// A clean platform for each test, on whatever media the program installed,
// and the test's delay hook and leftover events gone after it.
class PlatformTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fresh_platform();
    }
    void TearDown() override
    {
        fake::on_delay = nullptr;
        drain_events();
    }
};

// A clean platform on the fake media.
class GameTest : public PlatformTest {
protected:
    void SetUp() override
    {
        fake_media::install();
        PlatformTest::SetUp();
    }
};
