// Arbitrary event streams through the whole program: start-up with the real
// media, then the title menu, the options screen and the scene, for as long
// as the stream lasts. The program is watched where it waits (the menu's idle
// pause, the scene's frame pacing) and by its music and menu sounds; a small
// model of the screen flow, fed the same events, says which screen must be
// waiting and what it must have played since the last wait.
#include "robustness.h"
#include "support/game_test.h"

#include <algorithm>
#include <sstream>

namespace {

enum class where { menu, scene, quit };

const char *name(where w)
{
    return w == where::menu ? "menu" : w == where::scene ? "scene" : "quit";
}

bool pressed(const SDL_Event &e, SDLKey key)
{
    return e.type == SDL_KEYDOWN && e.key.keysym.sym == key;
}

bool way_out(const SDL_Event &e)
{
    return e.type == SDL_QUIT || pressed(e, SDLK_ESCAPE);
}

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

class flow_model {
public:
    flow_model(long waits, std::uint32_t seed) : budget_(waits), source_(seed) { source_.way_out_odds = 0.01; }

    // Called at every wait of the game: checks it, then queues what the player does next.
    void at_wait(Uint32 delay)
    {
        ++waits_;
        check(delay);
        fake::audio_log.clear();
        expected_.clear();
        if (!failure_.empty()) {
            push({key_event(SDLK_ESCAPE, SDL_KEYDOWN)});   // leave every screen, then the game
            return;
        }
        if (at_ == where::menu) {
            after_menu_wait();
        } else {
            after_scene_wait();
        }
    }

    where at() const { return at_; }
    long waits() const { return waits_; }
    const std::string &failure() const { return failure_; }
    std::array<long, 4> choices{};   // screens chosen from the menu
    long scene_frames = 0;

    void check_end()
    {
        const auto marks = flow_marks(fake::audio_log);
        if (failure_.empty() && marks != expected_) {
            fail("after the last wait: played " + joined(marks) + ", expected " + joined(expected_));
        }
    }

private:
    void fail(const std::string &what)
    {
        if (failure_.empty()) {
            std::ostringstream out;
            out << "wait " << waits_ << " (" << name(at_) << "): " << what;
            failure_ = out.str();
        }
    }

    void check(Uint32 delay)
    {
        const Uint32 expected_delay = at_ == where::menu ? 100 : frame_period_ms;
        if (at_ == where::quit || delay != expected_delay) {
            std::ostringstream out;
            out << "a wait of " << delay << " ms";
            fail(out.str());
        }
        const auto marks = flow_marks(fake::audio_log);
        if (marks != expected_) {
            fail("played " + joined(marks) + ", expected " + joined(expected_));
        }
    }

    void push(const std::vector<SDL_Event> &events) { robust::push_all(events); }

    void keep_tune(const char *tune)
    {
        if (!music_) {
            expected_.push_back(std::string("start tune ") + tune);
            music_ = true;
        }
    }
    void halt_music()
    {
        expected_.push_back("halt music");
        music_ = false;
    }

    // A fresh menu, or the present one, takes a batch.
    void menu_takes(std::vector<SDL_Event> &events)
    {
        const bool last_round = waits_ >= budget_;
        if (last_round) {
            events.push_back(key_event(SDLK_ESCAPE, SDL_KEYDOWN));
        }
        auto apply = [this](const SDL_Event &e) {
            if (way_out(e)) {
                selected_ = choice_quit;
                done_ = true;
            } else if (pressed(e, SDLK_RETURN) || pressed(e, SDLK_SPACE)) {
                done_ = true;
            } else if (pressed(e, SDLK_UP) || pressed(e, SDLK_DOWN)) {
                selected_ = std::clamp(selected_ + (pressed(e, SDLK_UP) ? -1 : 1), 0, choice_quit);
                expected_.push_back("play menuitem");
            }
        };
        std::for_each(events.begin(), events.end(), apply);
        if (!last_round && done_ && selected_ == choice_quit) {
            // Not yet: an Up behind the way out turns QUIT into CREDITS.
            events.push_back(key_event(SDLK_UP, SDL_KEYDOWN));
            apply(events.back());
        }
        push(events);
        at_ = where::menu;
    }

    void fresh_menu()
    {
        selected_ = choice_play;
        done_ = false;
    }

    void after_menu_wait()
    {
        keep_tune("title");
        std::vector<SDL_Event> events = source_.burst();
        if (!done_) {
            menu_takes(events);
            return;
        }
        halt_music();
        ++choices[static_cast<std::size_t>(selected_)];
        switch (selected_) {
        case choice_play:
            expected_.push_back("play gong");
            scene_takes(events);
            break;
        case choice_options: {
            // The options screen keeps polling until it has a way out.
            if (std::none_of(events.begin(), events.end(), [](const SDL_Event &e) {
                    return way_out(e) || pressed(e, SDLK_RETURN) || pressed(e, SDLK_SPACE);
                })) {
                events.push_back(key_event(SDLK_ESCAPE, SDL_KEYDOWN));
            }
            for (const SDL_Event &e : events) {
                if (pressed(e, SDLK_UP) || pressed(e, SDLK_DOWN)) {
                    expected_.push_back("play menuitem");
                }
            }
            push(events);
            fresh_menu();
            at_ = where::menu;
            break;
        }
        case choice_credits:
            fresh_menu();
            menu_takes(events);
            break;
        default:
            push(events);
            at_ = where::quit;
            break;
        }
    }

    void scene_takes(std::vector<SDL_Event> &events)
    {
        if (waits_ >= budget_) {
            events.push_back(key_event(SDLK_ESCAPE, SDL_KEYDOWN));
        }
        scene_leaving_ = std::any_of(events.begin(), events.end(), way_out);
        push(events);
        at_ = where::scene;
    }

    void after_scene_wait()
    {
        ++scene_frames;
        keep_tune("game");
        std::vector<SDL_Event> events = source_.burst();
        if (!scene_leaving_) {
            scene_takes(events);
            return;
        }
        expected_.push_back("halt channels");
        halt_music();
        fresh_menu();
        menu_takes(events);
    }

    long budget_;
    long waits_ = 0;
    robust::event_source source_;
    where at_ = where::menu;
    int selected_ = choice_play;
    bool done_ = false;
    bool scene_leaving_ = false;
    bool music_ = false;
    std::vector<std::string> expected_;
    std::string failure_;
};

TEST(FlowFuzz, EveryWaitBelongsToTheScreenTheInputLedTo)
{
    const long waits = robust::count_from_env("ROBUST_FLOW_WAITS", 20000, 300000);
    fake::reset();
    flow_model model(waits, 77u);
    fake::on_delay = [&model] {
        model.at_wait(fake::delays.back());
        fake::delays.clear();
    };
    char program[] = "demo";
    char *argv[] = {program, nullptr};
    const int status = SDL_main(1, argv);
    fake::on_delay = nullptr;
    model.check_end();

    EXPECT_EQ(model.failure(), "");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(model.at(), where::quit) << "the game ended before the input chose QUIT";
    EXPECT_GE(model.waits(), waits);
    for (std::size_t choice = 0; choice < model.choices.size(); ++choice) {
        EXPECT_GT(model.choices[choice], 0) << menu_labels[choice] << " was never chosen";
    }
    std::printf("%ld waits, %ld scene frames; chosen: play %ld, options %ld, credits %ld, quit %ld\n",
                model.waits(), model.scene_frames, model.choices[0], model.choices[1], model.choices[2],
                model.choices[3]);
    drain_events();
}

} // namespace
