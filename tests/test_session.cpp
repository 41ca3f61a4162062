// The scripted-session format: what a text says, the lines it refuses, and
// the keys it knows.
#include "support/scene_test.h"
#include "support/session.h"

#include <gtest/gtest.h>

#include <set>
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

// What a scene visit does with a press and a release of `key` (none: no
// key), from the top of the floor: the record and the sounds after a few frames.
std::pair<scene_state, std::vector<std::string>> scene_after(SDLKey key)
{
    fresh_platform();
    scene_state s;
    start_scene(s);
    s.player_y = floor_top;
    if (key != SDLK_UNKNOWN) {
        press(key);
    }
    for (int i = 0; i < 6; ++i) {
        if (i == 3 && key != SDLK_UNKNOWN) {
            release(key);
        }
        scene_frame(s);
    }
    s.frame_start = 0;   // the clock runs on from one visit to the next
    return {s, fake::audio_log};
}

// What the title menu does with a press and a release of `key` before its
// first wait, after which Return confirms: its choice, ticks and waits.
std::string menu_after(SDLKey key)
{
    fresh_platform();
    if (key != SDLK_UNKNOWN) {
        press(key);
        release(key);
    }
    fake::on_delay = [] { press(SDLK_RETURN); };
    const int choice = menuloop();
    fake::on_delay = nullptr;
    drain_events();
    return std::to_string(choice) + " after " + std::to_string(fake::delays.size()) + " waits, " +
           std::to_string(fake::sounds_played().size()) + " ticks";
}

using SessionInputs = GameTest;

// Every key some screen reacts to has its row in the sessions' table, so a
// session can press it and the fuzzers do; and every row the table says the
// game uses is one that a screen reacts to. (The options screen reads its
// keys as the menu does.)
TEST_F(SessionInputs, NameEveryKeyAScreenReactsTo)
{
    const auto scene_alone = scene_after(SDLK_UNKNOWN);
    const std::string menu_alone = menu_after(SDLK_UNKNOWN);
    std::set<std::string> reacting;
    for (int code = SDLK_FIRST + 1; code < SDLK_LAST; ++code) {
        const SDLKey key = static_cast<SDLKey>(code);
        if (scene_after(key) != scene_alone || menu_after(key) != menu_alone) {
            reacting.insert(SDL_GetKeyName(key));
        }
    }
    std::set<std::string> named;
    for (const named_input &input : session_inputs) {
        if (input.kind == input_kind::key && input.role != input_role::unused) {
            named.insert(SDL_GetKeyName(static_cast<SDLKey>(input.code)));
        }
    }
    EXPECT_EQ(reacting, named);
}

}   // namespace
