// Keyboard and window events as the game receives them: the one home of the
// events that the tests, the scripted sessions, the robustness drivers and the
// benchmarks push.
#pragma once

#include "game.h"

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

// A pad's button pressed (SDL_JOYBUTTONDOWN) or let go of (SDL_JOYBUTTONUP), on the first pad.
inline SDL_Event pad_button(Uint8 button, Uint8 type)
{
    SDL_Event event{};
    event.type = type;
    event.jbutton.type = type;
    event.jbutton.button = button;
    event.jbutton.state = type == SDL_JOYBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    return event;
}

// The first pad's hat (d-pad) moved to `value` (SDL_HAT_LEFT, SDL_HAT_CENTERED, ...).
inline SDL_Event pad_hat(Uint8 value)
{
    SDL_Event event{};
    event.type = SDL_JOYHATMOTION;
    event.jhat.type = SDL_JOYHATMOTION;
    event.jhat.value = value;
    return event;
}

// The first pad's axis (0: the left stick across, 1: up and down) moved to `value`.
inline SDL_Event pad_axis(Uint8 axis, Sint16 value)
{
    SDL_Event event{};
    event.type = SDL_JOYAXISMOTION;
    event.jaxis.type = SDL_JOYAXISMOTION;
    event.jaxis.axis = axis;
    event.jaxis.value = value;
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
    key,          // SDL_KEYDOWN / SDL_KEYUP of the key `code`
    pad_button,   // SDL_JOYBUTTONDOWN / UP of the first pad's button `code`
    pad_hat,      // the first pad's hat moved to `code` (SDL_HAT_LEFT, ...), released to the middle
};

// What the screens make of an input.
enum class input_role {
    acts,     // some screen reacts to it
    leaves,   // it also leaves the screen it arrives in
    unused,   // no screen reacts to it: the tests' example of a key the game ignores
    pad,      // a pad's control: the screens see it as the keys it stands for, through the
              // desktop layer (the program and the golden replays); on its own, nothing
};

// One input a scripted session can name ("press x", "tap escape").
struct named_input {
    std::string_view name;   // as a session writes it, in any case
    input_kind kind;
    int code;   // the key symbol of a key
    input_role role;
};

// What the screens make of a key binding of the game.
constexpr input_role role_of(const key_binding &binding)
{
    const bool leaves = binding.menu == menu_input::leave || binding.scene == scene_input::leave;
    return leaves ? input_role::leaves : input_role::acts;
}

// A pad's controls, its buttons numbered as an Xbox-style pad's (the layer's
// choice for a pad it did not open).
inline constexpr auto pad_inputs = std::to_array<named_input>({
    {"pad:south", input_kind::pad_button, xbox_pad.south, input_role::pad},
    {"pad:west", input_kind::pad_button, xbox_pad.west, input_role::pad},
    {"pad:back", input_kind::pad_button, xbox_pad.back, input_role::pad},
    {"pad:start", input_kind::pad_button, xbox_pad.start, input_role::pad},
    {"pad:hat-up", input_kind::pad_hat, SDL_HAT_UP, input_role::pad},
    {"pad:hat-down", input_kind::pad_hat, SDL_HAT_DOWN, input_role::pad},
    {"pad:hat-left", input_kind::pad_hat, SDL_HAT_LEFT, input_role::pad},
    {"pad:hat-right", input_kind::pad_hat, SDL_HAT_RIGHT, input_role::pad},
});

// Every input a session can name: the game's key bindings (key_bindings in
// game.h, by their names), then "a", the one key the tests use as a key that
// no screen reacts to, then the pad's controls. The session format reads its
// names here and the fuzzers draw their input from it; a new binding is a
// new row of key_bindings (a new kind of input also a new input_kind and its
// case in input_event).
inline constexpr auto session_inputs = [] {
    std::array<named_input, key_bindings.size() + 1 + pad_inputs.size()> rows{};
    std::size_t row = 0;
    for (const key_binding &binding : key_bindings) {
        rows[row++] = {binding.name, input_kind::key, binding.key, role_of(binding)};
    }
    rows[row++] = {"a", input_kind::key, SDLK_a, input_role::unused};
    for (const named_input &pad : pad_inputs) {
        rows[row++] = pad;
    }
    return rows;
}();

// The press or the release of an input of the table.
inline SDL_Event input_event(const named_input &input, bool pressed)
{
    switch (input.kind) {
    case input_kind::key:
        return key_event(static_cast<SDLKey>(input.code), pressed ? SDL_KEYDOWN : SDL_KEYUP);
    case input_kind::pad_button:
        return pad_button(static_cast<Uint8>(input.code), pressed ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP);
    case input_kind::pad_hat:
        return pad_hat(static_cast<Uint8>(pressed ? input.code : SDL_HAT_CENTERED));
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
