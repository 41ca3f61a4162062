/*
 * Turns a session's text into SDL events and queues them one step at a time. The text is cut into
 * lines, a numbered line's list becomes events, and these are stored in the script's map under the
 * step number. A bad piece throws session::error where it is found; parse puts the line number in
 * front and load the file name, so the message reads from the outside in. The player then counts
 * through the step numbers and queues what the map holds for the current one.
 */
#include "session.h"

#include "key_events.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <fstream>
#include <iterator>
#include <utility>

namespace session {
namespace {

// The result is a view into the caller's text, not a copy. "\r" counts as blank, so a file with
// Windows line ends reads the same.
std::string_view trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// Splits "word rest" at the first space; the rest comes back trimmed.
std::pair<std::string_view, std::string_view> first_word(std::string_view text)
{
    const auto space = text.find(' ');
    if (space == std::string_view::npos) {
        return {text, {}};
    }
    return {text.substr(0, space), trimmed(text.substr(space + 1))};
}

bool same_name(std::string_view a, std::string_view b)
{
    // The four-iterator form compares lengths too, so a name never matches a longer one that it
    // begins. The casts are needed because tolower is undefined for a negative char.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// The input a session names, in any case ("escape", "Escape").
const named_input &input_named(std::string_view name)
{
    for (const named_input &input : session_inputs) {
        if (same_name(input.name, name)) {
            return input;
        }
    }
    throw error("unknown key \"" + std::string(name) + "\"");
}

// The left stick: "pad:stick-x=-20000" (an axis and its value; across or up
// and down), pressed to that value and released to the middle.
constexpr std::array<std::pair<std::string_view, Uint8>, 2> stick_axes = {
    {{"pad:stick-x", 0}, {"pad:stick-y", 1}}};

// Returns false when the control is not a stick, so that add_event goes on to look it up as a key.
// "tap pad:stick-x=-20000" gives two events, the axis at -20000 and then at 0.
bool add_stick_event(std::vector<SDL_Event> &out, std::string_view verb, std::string_view control)
{
    const auto equals = control.find('=');
    for (const auto &[name, axis] : stick_axes) {
        // Without "=", substr takes the whole control. The match is exact, unlike the key names,
        // which are read in any case.
        if (control.substr(0, equals) != name) {
            continue;
        }
        int value = 0;
        // A release may leave the value out, since it sends 0 anyway, but a value that is given is
        // still checked. A press or tap without one fails here, because from_chars finds no digits
        // in "".
        if (verb != "release" || equals != std::string_view::npos) {
            const std::string_view number =
                equals == std::string_view::npos ? "" : control.substr(equals + 1);
            const auto [end, failure] = std::from_chars(number.data(), number.data() + number.size(), value);
            // from_chars stops at the first character it cannot use, so the end test refuses
            // "120x". The range is that of Sint16, which keeps the cast below from changing the
            // value.
            if (failure != std::errc{} || end != number.data() + number.size() || value < -32768 ||
                value > 32767) {
                throw error("a stick needs a value from -32768 to 32767: \"" + std::string(control) + "\"");
            }
        }
        if (verb != "release") {
            out.push_back(pad_axis(axis, static_cast<Sint16>(value)));
        }
        if (verb != "press") {
            out.push_back(pad_axis(axis, 0));
        }
        return true;
    }
    return false;
}

void add_event(std::vector<SDL_Event> &out, std::string_view item)
{
    const auto [verb, key] = first_word(trimmed(item));
    if ((verb == "press" || verb == "release" || verb == "tap") && add_stick_event(out, verb, key)) {
        return;
    }
    if (verb == "press") {
        out.push_back(input_event(input_named(key), true));
    } else if (verb == "release") {
        out.push_back(input_event(input_named(key), false));
    } else if (verb == "tap") {
        out.push_back(input_event(input_named(key), true));
        out.push_back(input_event(input_named(key), false));
    } else if (verb == "close" && key.empty()) {
        out.push_back(close_request());
    } else if (verb == "mouse" && key.empty()) {
        out.push_back(mouse_motion());
    } else {
        throw error("unknown event \"" + std::string(trimmed(item)) + "\"");
    }
}

// Refuses an empty text, a sign, trailing characters and numbers too big for Uint32.
Uint32 step_number(std::string_view text)
{
    Uint32 number = 0;
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (failure != std::errc{} || end != text.data() + text.size()) {
        throw error("bad step number \"" + std::string(text) + "\"");
    }
    return number;
}

// One "wait N: events" or "frame N: events" line.
void add_step(script &s, std::string_view unit, std::string_view rest, bool &numbered)
{
    const bool waits = unit == "wait";
    if (waits != (s.what == runs::program)) {
        throw error(waits ? "waits belong to program sessions" : "frames belong to scene sessions");
    }
    const auto colon = rest.find(':');
    if (colon == std::string_view::npos) {
        throw error("missing \":\" after the step number");
    }
    const Uint32 number = step_number(trimmed(rest.substr(0, colon)));
    // The test for an empty map lets the first step be 0, which is also where last_step begins.
    // Equal numbers are refused, so a step never overwrites an earlier one.
    if (!s.steps.empty() && number <= s.last_step) {
        throw error("steps must come in rising order");
    }
    // The player starts a scene at step 1, so events under frame 0 would never be queued.
    if (!waits && number == 0) {
        throw error("frames count from 1");
    }
    // The list may be empty: "wait 90:" queues nothing but moves last_step to 90, and so delays
    // the point where overrun turns true.
    s.steps[number] = events(rest.substr(colon + 1));
    s.last_step = number;
    numbered = true;
}

// Until the first numbered step, play and without lines may come in either order, and a later play
// replaces an earlier one. After it both are refused, since add_step has already checked the step
// against s.what.
void read_line(script &s, std::string_view line, bool &numbered)
{
    const auto [word, rest] = first_word(line);
    if (word == "play" && !numbered) {
        if (rest != "program" && rest != "scene") {
            throw error("play what? \"program\" or \"scene\"");
        }
        s.what = rest == "program" ? runs::program : runs::scene;
    } else if (word == "without" && !rest.empty() && !numbered) {
        // The whole rest of the line is the path, spaces included. It is copied into a string
        // because the view ends with the session's text.
        s.missing.emplace_back(rest);
    } else if (word == "wait" || word == "frame") {
        add_step(s, word, rest, numbered);
    } else {
        throw error("cannot read \"" + std::string(line) + "\"");
    }
}

}   // namespace

// A comma at the end is accepted, as the loop stops once only blanks are left. An empty item
// before another one, as in "press x,,press z", throws as an unknown event.
std::vector<SDL_Event> events(std::string_view list)
{
    std::vector<SDL_Event> out;
    while (!trimmed(list).empty()) {
        const auto comma = list.find(',');
        add_event(out, list.substr(0, comma));
        list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
    }
    return out;
}

script parse(std::string_view text)
{
    script s;
    bool numbered = false;
    int line_number = 0;
    while (!text.empty()) {
        // Blank and comment lines count too, so the number in an error matches the file.
        ++line_number;
        const auto end = text.find('\n');
        const std::string_view line = trimmed(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        // Only a "#" at the start of a line makes a comment; after events it is read as part of
        // the list.
        if (line.empty() || line.front() == '#') {
            continue;
        }
        try {
            read_line(s, line, numbered);
        } catch (const error &e) {
            throw error("line " + std::to_string(line_number) + ": " + e.what());
        }
    }
    return s;
}

script load(const std::filesystem::path &file)
{
    std::ifstream in(file);
    if (!in) {
        throw error("cannot read " + file.string());
    }
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    try {
        return parse(text);
    } catch (const error &e) {
        throw error(file.string() + ", " + e.what());
    }
}

void queue(const std::vector<SDL_Event> &events)
{
    for (const SDL_Event &event : events) {
        push_event(event);
    }
}

// The player keeps a reference to the script, which must outlive it.
void player::start()
{
    step_ = script_.what == runs::program ? 0 : 1;
    queue_step();
}

void player::next()
{
    // The number moves on even when the script has nothing for it: with steps 0 and 3, the first
    // two calls queue nothing and the third queues step 3.
    ++step_;
    queue_step();
}

void player::queue_step() const
{
    const auto found = script_.steps.find(step_);
    if (found != script_.steps.end()) {
        queue(found->second);
    }
}

}   // namespace session
