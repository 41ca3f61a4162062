// Arbitrary event streams through the whole program: start-up with the real
// media, then the title menu, the options screen and the scene, for as long
// as the stream lasts. The program is watched where it waits (the menu's idle
// pause, the scene's frame pacing) and by the tune calls, halts, gongs and
// menu ticks it makes in between, which must fit the way from the screen it
// last waited in to the one it waits in now.
#include "robustness.h"
#include "support/game_test.h"

#include <algorithm>
#include <sstream>

namespace {

constexpr Uint32 menu_pause = 100;

// The audio actions that mark the screens' comings and goings.
std::vector<std::string> flow_marks(const std::vector<std::string> &log)
{
    std::vector<std::string> marks;
    for (const std::string &entry : log) {
        if (entry == "play gong" || entry == "play menuitem" || entry.starts_with("halt") ||
            entry.starts_with("start tune")) {
            marks.push_back(entry);
        }
    }
    return marks;
}

std::string joined(const std::vector<std::string> &entries)
{
    std::string text;
    for (const std::string &entry : entries) {
        text += (text.empty() ? "" : ", ") + entry;
    }
    return text;
}

// Takes the tune upkeep off the front of the marks: after a pause only the
// tune of the screen that paused may start.
bool upkeep_fits(std::vector<std::string> &marks, Uint32 previous)
{
    if (marks.empty() || !marks.front().starts_with("start tune")) {
        return true;
    }
    const bool fits = marks.front() == (previous == menu_pause ? "start tune title" : "start tune game");
    marks.erase(marks.begin());
    return fits;
}

std::vector<std::string> without_ticks(std::vector<std::string> marks)
{
    std::erase(marks, "play menuitem");
    return marks;
}

using marks_list = std::vector<std::string>;

// Whether the marks between two pauses fit the way between their screens.
bool way_fits(Uint32 previous, Uint32 now, marks_list marks)
{
    if (!upkeep_fits(marks, previous)) {
        return false;
    }
    if (previous == menu_pause && now == menu_pause) {   // still the menu, or back from options or CREDITS
        const marks_list rest = without_ticks(marks);
        return rest.empty() || rest == marks_list{"halt music"};
    }
    if (previous == menu_pause) {   // PLAY: the menu stops its tune, the scene sounds the gong
        return marks == marks_list{"halt music", "play gong"};
    }
    if (now == menu_pause) {   // the scene stops everything; the fresh menu takes what is queued
        return marks.size() >= 2 &&
               marks_list(marks.begin(), marks.begin() + 2) == marks_list{"halt channels", "halt music"} &&
               without_ticks(marks_list(marks.begin() + 2, marks.end())).empty();
    }
    return marks.empty();   // the next scene frame
}

class flow_watch {
public:
    flow_watch(long budget, std::uint32_t seed) : budget_(budget), source_(seed)
    {
        source_.way_out_odds = 0.01;
    }

    // Called at every wait of the game: checks the way there, then queues what the player does next.
    void at_wait(Uint32 delay)
    {
        ++waits_;
        const marks_list marks = flow_marks(fake::audio_log);
        fake::audio_log.clear();
        if (delay != menu_pause && delay != frame_period_ms) {
            fail("a wait of " + std::to_string(delay) + " ms");
        } else if (previous_ == 0 ? delay != menu_pause || !marks.empty()
                                  : !way_fits(previous_, delay, marks)) {
            fail("from a " + std::to_string(previous_) + " ms wait to a " + std::to_string(delay) +
                 " ms one, played: " + joined(marks));
        }
        count(delay, marks);
        previous_ = delay;
        queue_next();
    }

    // The marks after the last wait: the menu's upkeep, then its QUIT.
    void check_end()
    {
        marks_list marks = flow_marks(fake::audio_log);
        if (!upkeep_fits(marks, previous_) || marks != marks_list{"halt music"}) {
            fail("after the last wait: " + joined(marks));
        }
    }

    void saw_options()
    {
        ++options_;
    }

    long waits() const
    {
        return waits_;
    }
    const std::string &failure() const
    {
        return failure_;
    }
    long scene_visits = 0;
    long menu_returns = 0;   // to options or CREDITS
    long scene_frames = 0;
    long options() const
    {
        return options_;
    }

private:
    void fail(const std::string &what)
    {
        if (failure_.empty()) {
            failure_ = "wait " + std::to_string(waits_) + ": " + what;
        }
    }

    void count(Uint32 delay, const marks_list &marks)
    {
        scene_frames += delay == frame_period_ms ? 1 : 0;
        scene_visits += previous_ == menu_pause && delay == frame_period_ms ? 1 : 0;
        menu_returns += previous_ == menu_pause && delay == menu_pause &&
                                std::find(marks.begin(), marks.end(), "halt music") != marks.end()
                            ? 1
                            : 0;
    }

    // Anything, then Up and Return, which the scene ignores: a menu chooses
    // PLAY, OPTIONS or CREDITS (Up turns a way out's QUIT into CREDITS), and a
    // screen the menu has just chosen finds a way out queued (the options
    // screen never waits, so it must). Past the budget, Escape at every wait
    // leaves each screen and then the game.
    void queue_next()
    {
        if (waits_ >= budget_ || !failure_.empty()) {
            press(SDLK_ESCAPE);
            return;
        }
        std::vector<SDL_Event> events = source_.burst();
        for (const SDLKey key : {SDLK_UP, SDLK_RETURN}) {
            events.push_back(key_event(key, SDL_KEYDOWN));
        }
        robust::push_all(events);
    }

    long budget_;
    long waits_ = 0;
    long options_ = 0;
    Uint32 previous_ = 0;
    robust::event_source source_;
    std::string failure_;
};

TEST(FlowFuzz, EveryWayBetweenTwoWaitsFitsTheScreensItLinks)
{
    const long waits = robust::count_from_env("ROBUST_FLOW_WAITS", 20000, 300000);
    fake::reset();
    flow_watch watch(waits, 77u);
    fake::on_delay = [&watch] {
        watch.at_wait(fake::delays.back());
        fake::delays.clear();
    };
    fake::on_blit = [&watch](SDL_Surface *picture, const SDL_Rect *, Sint16, Sint16) {
        if (picture == img_menu_bkgd) {
            watch.saw_options();
        }
    };
    const int status = fake::run_program();
    fake::on_delay = nullptr;
    fake::on_blit = nullptr;
    watch.check_end();

    EXPECT_EQ(watch.failure(), "");
    EXPECT_EQ(status, 0);
    EXPECT_GE(watch.waits(), waits) << "the game ended before the input chose QUIT";
    EXPECT_GT(watch.scene_visits, 0);
    EXPECT_GT(watch.options(), 0);
    EXPECT_GT(watch.menu_returns - watch.options(), 0) << "CREDITS was never chosen";
    std::printf("%ld waits, %ld scene frames; scene visits %ld, options %ld, credits %ld\n", watch.waits(),
                watch.scene_frames, watch.scene_visits, watch.options(),
                watch.menu_returns - watch.options());
    drain_events();
}

}   // namespace
