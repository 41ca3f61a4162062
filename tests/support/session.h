// Scripted sessions: what a player does and when, written as text, and the
// player that queues it. One format for every scripted run (the golden
// replays, the damaged-media runs, the screenshots and the benchmarks):
//
//   # a comment; blank lines are ignored
//   play program            the whole program from start-up (or: play scene,
//                           one visit of the demo scene)
//   without sounds/duck.wav start-up finds no file at this media path (any number)
//   wait 0: press down, press return
//   wait 3: tap escape
//   frame 40: release right, press x
//
// "wait N" steps belong to program sessions: wait 0 is queued before the
// program starts, wait N during its Nth pause (the menu's idle wait, the
// scene's frame pacing). "frame N" steps belong to scene sessions: they are
// queued before the scene's Nth frame, whose intake takes them. Steps come in
// rising order. Events: press KEY, release KEY, tap KEY (press then release),
// close (the window's close request), mouse (a mouse movement). Keys: the
// names in session_inputs (key_events.h), in any case: the game's key
// bindings (left, right, up, down, x, z, escape, return, space), a, which no
// screen uses, and a pad's controls (pad:south ...).
#pragma once

#include <SDL.h>

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace session {

// What a session runs.
enum class runs { program, scene };

struct script {
    runs what = runs::program;
    std::vector<std::string> missing;                 // media paths start-up must not find
    std::map<Uint32, std::vector<SDL_Event>> steps;   // by wait or frame number
    Uint32 last_step = 0;                             // the highest numbered step
};

// A line the parser could not read, with its number.
class error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads a session's text; throws session::error naming the first bad line.
script parse(std::string_view text);
// Reads a session file; throws session::error when it is missing or bad.
script load(const std::filesystem::path &file);
// Reads one step's list of events ("tap down, close"); throws session::error.
std::vector<SDL_Event> events(std::string_view list);
// Queues events in order.
void queue(const std::vector<SDL_Event> &events);

// Queues a script's steps in order: start() queues the first (wait 0 or
// frame 1), each next() the one after it.
class player {
public:
    explicit player(const script &s) : script_(s)
    {
    }
    void start();
    void next();
    // The number of the step queued last.
    Uint32 step() const
    {
        return step_;
    }
    // True once `grace` steps have passed beyond the last scripted one.
    bool overrun(Uint32 grace) const
    {
        return step_ > script_.last_step + grace;
    }

private:
    void queue_step() const;

    const script &script_;
    Uint32 step_ = 0;
};

}   // namespace session
