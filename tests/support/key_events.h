// Keyboard and window events as the game receives them: the one home of the
// events that the tests, the scripted sessions, the robustness drivers and the
// benchmarks push.
#pragma once

#include <SDL.h>

#include <array>
#include <string_view>

// A press (SDL_KEYDOWN) or release (SDL_KEYUP) of one key.
inline SDL_Event key_event(SDLKey key, Uint8 type)
{
    SDL_Event event{};
    event.type = type;
    event.key.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = key;
    return event;
}

// The window's close request.
inline SDL_Event close_request()
{
    SDL_Event event{};
    event.type = SDL_QUIT;
    return event;
}

// A mouse movement: an event no screen is interested in.
inline SDL_Event mouse_motion()
{
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.x = 10;
    event.motion.y = 10;
    return event;
}

// How an input reaches the game: the kind of event its press and release are.
enum class input_kind {
    key,   // SDL_KEYDOWN / SDL_KEYUP of the key `code`
};

// What the screens make of an input.
enum class input_role {
    acts,     // some screen reacts to it
    leaves,   // it also leaves the screen it arrives in
    unused,   // no screen reacts to it: the tests' example of a key the game ignores
};

// One input a scripted session can name ("press x", "tap escape").
struct named_input {
    std::string_view name;   // as a session writes it
    input_kind kind;
    int code;   // the key symbol of a key
    input_role role;
};

// Every input the game reacts to, one row each, and the one key the tests use
// as a key that no screen reacts to. The session format reads its names here
// and the fuzzers draw their input from it; a new binding is a new row (a new
// kind of input also a new input_kind and its case in input_event).
inline constexpr auto session_inputs = std::to_array<named_input>({
    {"left", input_kind::key, SDLK_LEFT, input_role::acts},
    {"right", input_kind::key, SDLK_RIGHT, input_role::acts},
    {"up", input_kind::key, SDLK_UP, input_role::acts},
    {"down", input_kind::key, SDLK_DOWN, input_role::acts},
    {"x", input_kind::key, SDLK_x, input_role::acts},
    {"z", input_kind::key, SDLK_z, input_role::acts},
    {"escape", input_kind::key, SDLK_ESCAPE, input_role::leaves},
    {"return", input_kind::key, SDLK_RETURN, input_role::acts},
    {"space", input_kind::key, SDLK_SPACE, input_role::acts},
    {"a", input_kind::key, SDLK_a, input_role::unused},
});

// The press or the release of an input of the table.
inline SDL_Event input_event(const named_input &input, bool pressed)
{
    switch (input.kind) {
    case input_kind::key:
        return key_event(static_cast<SDLKey>(input.code), pressed ? SDL_KEYDOWN : SDL_KEYUP);
    }
    return SDL_Event{};   // not reached: every kind has its case above
}

// Queues one event behind those already waiting.
inline void push_event(SDL_Event event)
{
    SDL_PushEvent(&event);
}

// Queue a key event, a press, a release, the close request, a mouse movement.
inline void push_key(SDLKey key, Uint8 type)
{
    push_event(key_event(key, type));
}
inline void press(SDLKey key)
{
    push_key(key, SDL_KEYDOWN);
}
inline void release(SDLKey key)
{
    push_key(key, SDL_KEYUP);
}
inline void push_close_request()
{
    push_event(close_request());
}
inline void push_mouse_motion()
{
    push_event(mouse_motion());
}

// Empties the queue.
inline void drain_events()
{
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
    }
}
