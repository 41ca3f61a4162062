#include "session.h"

#include "key_events.h"

#include <array>
#include <charconv>
#include <fstream>
#include <iterator>
#include <utility>

namespace session {
namespace {

constexpr std::array<std::pair<std::string_view, SDLKey>, 10> key_names = {{
    {"left", SDLK_LEFT},
    {"right", SDLK_RIGHT},
    {"up", SDLK_UP},
    {"down", SDLK_DOWN},
    {"x", SDLK_x},
    {"z", SDLK_z},
    {"escape", SDLK_ESCAPE},
    {"return", SDLK_RETURN},
    {"space", SDLK_SPACE},
    {"a", SDLK_a},
}};

// A pad's buttons, in the Linux joystick order that classic SDL gives an
// Xbox-style pad; the hat's directions; the left stick's axes.
constexpr std::array<std::pair<std::string_view, Uint8>, 4> pad_buttons = {{
    {"south", 0},
    {"west", 2},
    {"back", 6},
    {"start", 7},
}};
constexpr std::array<std::pair<std::string_view, Uint8>, 4> pad_hat_directions = {{
    {"hat-up", SDL_HAT_UP},
    {"hat-down", SDL_HAT_DOWN},
    {"hat-left", SDL_HAT_LEFT},
    {"hat-right", SDL_HAT_RIGHT},
}};
constexpr std::array<std::pair<std::string_view, Uint8>, 2> pad_axes = {{
    {"stick-x", 0},
    {"stick-y", 1},
}};
constexpr std::string_view pad_prefix = "pad:";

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

SDLKey key_named(std::string_view name)
{
    for (const auto &[known, key] : key_names) {
        if (known == name) {
            return key;
        }
    }
    throw error("unknown key \"" + std::string(name) + "\"");
}

template <std::size_t n>
const Uint8 *named(const std::array<std::pair<std::string_view, Uint8>, n> &table, std::string_view name)
{
    for (const auto &[known, value] : table) {
        if (known == name) {
            return &value;
        }
    }
    return nullptr;
}

// "pad:south", "pad:hat-left", "pad:stick-x=-20000": a press moves the pad
// there, a release back (the button up, the hat and the stick to the middle).
void add_pad_event(std::vector<SDL_Event> &out, std::string_view verb, std::string_view name)
{
    const bool press = verb == "press";
    const auto equals = name.find('=');
    if (const Uint8 *button = named(pad_buttons, name)) {
        out.push_back(pad_button(*button, press ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP));
    } else if (const Uint8 *hat = named(pad_hat_directions, name)) {
        out.push_back(pad_hat(press ? *hat : static_cast<Uint8>(SDL_HAT_CENTERED)));
    } else if (const Uint8 *axis = named(pad_axes, name.substr(0, equals))) {
        int value = 0;
        if (press || equals != std::string_view::npos) {
            const std::string_view number = equals == std::string_view::npos ? "" : name.substr(equals + 1);
            const auto [end, failure] = std::from_chars(number.data(), number.data() + number.size(), value);
            if (failure != std::errc{} || end != number.data() + number.size() || value < -32768 ||
                value > 32767) {
                throw error("a stick needs a value from -32768 to 32767: \"" + std::string(name) + "\"");
            }
        }
        out.push_back(pad_axis(*axis, static_cast<Sint16>(press ? value : 0)));
    } else {
        throw error("unknown pad control \"" + std::string(name) + "\"");
    }
}

void add_event(std::vector<SDL_Event> &out, std::string_view item)
{
    const auto [verb, key] = first_word(trimmed(item));
    if ((verb == "press" || verb == "release" || verb == "tap") && key.starts_with(pad_prefix)) {
        const std::string_view name = key.substr(pad_prefix.size());
        if (verb == "tap") {
            add_pad_event(out, "press", name);
            add_pad_event(out, "release", name);
        } else {
            add_pad_event(out, verb, name);
        }
        return;
    }
    if (verb == "press") {
        out.push_back(key_event(key_named(key), SDL_KEYDOWN));
    } else if (verb == "release") {
        out.push_back(key_event(key_named(key), SDL_KEYUP));
    } else if (verb == "tap") {
        out.push_back(key_event(key_named(key), SDL_KEYDOWN));
        out.push_back(key_event(key_named(key), SDL_KEYUP));
    } else if (verb == "close" && key.empty()) {
        out.push_back(close_request());
    } else if (verb == "mouse" && key.empty()) {
        out.push_back(mouse_motion());
    } else {
        throw error("unknown event \"" + std::string(trimmed(item)) + "\"");
    }
}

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
    if (!s.steps.empty() && number <= s.last_step) {
        throw error("steps must come in rising order");
    }
    if (!waits && number == 0) {
        throw error("frames count from 1");
    }
    s.steps[number] = events(rest.substr(colon + 1));
    s.last_step = number;
    numbered = true;
}

void read_line(script &s, std::string_view line, bool &numbered)
{
    const auto [word, rest] = first_word(line);
    if (word == "play" && !numbered) {
        if (rest != "program" && rest != "scene") {
            throw error("play what? \"program\" or \"scene\"");
        }
        s.what = rest == "program" ? runs::program : runs::scene;
    } else if (word == "without" && !rest.empty() && !numbered) {
        s.missing.emplace_back(rest);
    } else if (word == "wait" || word == "frame") {
        add_step(s, word, rest, numbered);
    } else {
        throw error("cannot read \"" + std::string(line) + "\"");
    }
}

}   // namespace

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
        ++line_number;
        const auto end = text.find('\n');
        const std::string_view line = trimmed(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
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

void player::start()
{
    step_ = script_.what == runs::program ? 0 : 1;
    queue_step();
}

void player::next()
{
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
