// The scripted-session format: what a text says, and the lines it refuses.
#include "support/session.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string event_text(const SDL_Event &e)
{
    if (e.type == SDL_QUIT) {
        return "close";
    }
    if (e.type == SDL_MOUSEMOTION) {
        return "mouse";
    }
    return std::to_string(e.key.keysym.sym) + (e.type == SDL_KEYDOWN ? "+" : "-");
}

// "scene | without x | 2: 276+ 276- | 9: close", the script in short.
std::string summary(const session::script &s)
{
    std::string text = s.what == session::runs::program ? "program" : "scene";
    for (const std::string &path : s.missing) {
        text += " | without " + path;
    }
    for (const auto &[step, events] : s.steps) {
        text += " | " + std::to_string(step) + ":";
        for (const SDL_Event &e : events) {
            text += " " + event_text(e);
        }
    }
    return text;
}

TEST(Session, ReadsPlayWithoutAndNumberedStepsOfEveryEventKind)
{
    struct reading {
        const char *text;
        const char *summary;
    };
    const reading readings[] = {
        {"", "program"},
        {"# only a comment\n\n", "program"},
        {"play program\nwait 0: press down, press return\nwait 3: tap escape",
         "program | 0: 274+ 13+ | 3: 27+ 27-"},
        {"play scene\n  frame 1 : release z , mouse\r\nframe 40: close", "scene | 1: 122- mouse | 40: close"},
        {"play program\nwithout sounds/duck.wav\nwithout music/obsessio.mod\nwait 2: tap up, tap space, tap "
         "a",
         "program | without sounds/duck.wav | without music/obsessio.mod | 2: 273+ 273- 32+ 32- 97+ 97-"},
        {"play scene\nframe 7: press left, press right, press x", "scene | 7: 276+ 275+ 120+"},
    };
    for (const reading &r : readings) {
        EXPECT_EQ(summary(session::parse(r.text)), r.summary) << r.text;
    }
}

TEST(Session, RefusesABadLineNamingIt)
{
    struct refusal {
        const char *text;
        const char *message;
    };
    const refusal refusals[] = {
        {"play menu", "line 1: play what? \"program\" or \"scene\""},
        {"play scene\n\nwait 3: tap x", "line 3: waits belong to program sessions"},
        {"frame 3: tap x", "line 1: frames belong to scene sessions"},
        {"play scene\nframe 0: tap x", "line 2: frames count from 1"},
        {"wait 5: tap x\nwait 5: tap z", "line 2: steps must come in rising order"},
        {"wait 5 tap x", "line 1: missing \":\" after the step number"},
        {"wait five: tap x", "line 1: bad step number \"five\""},
        {"wait -1: tap x", "line 1: bad step number \"-1\""},
        {"wait 1: hold x", "line 1: unknown event \"hold x\""},
        {"wait 1: press q", "line 1: unknown key \"q\""},
        {"wait 1: close now", "line 1: unknown event \"close now\""},
        {"wait 1: tap x\nplay scene", "line 2: cannot read \"play scene\""},
        {"jump 3", "line 1: cannot read \"jump 3\""},
    };
    for (const refusal &r : refusals) {
        try {
            session::parse(r.text);
            ADD_FAILURE() << "accepted: " << r.text;
        } catch (const session::error &e) {
            EXPECT_STREQ(e.what(), r.message) << r.text;
        }
    }
}

TEST(Session, APlayerQueuesEachStepWhenItsNumberComes)
{
    SDL_Event drained;
    while (SDL_PollEvent(&drained)) {
    }
    const session::script script = session::parse("play scene\nframe 1: tap x\nframe 3: close");
    session::player player(script);
    const auto queued = [] {
        int count = 0;
        for (SDL_Event e; SDL_PollEvent(&e);) {
            ++count;
        }
        return count;
    };
    player.start();
    EXPECT_EQ(queued(), 2);
    player.next();
    EXPECT_EQ(queued(), 0);
    player.next();
    EXPECT_EQ(queued(), 1);
    EXPECT_EQ(player.step(), 3u);
    EXPECT_FALSE(player.overrun(2));
    player.next();
    player.next();
    player.next();
    EXPECT_TRUE(player.overrun(2));
}

}   // namespace
