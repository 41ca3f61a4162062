// Input the desktop adds to the keyboard's. F11 and Alt+Return switch
// fullscreen on every screen and reach none of them; an uncovered window gets
// its whole picture again; and a gamepad's moves become the key presses and
// releases they stand for: the hat (d-pad) and the left stick are the arrows,
// the south face button X (jump), the west one Z (strike; held, it charges),
// Start is Return and Back (Select) is Escape.
#include "desktop.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <deque>

namespace {

// The buttons the game uses, by their place on the pad.
struct button_order {
    int south;
    int west;
    int start;
    int back;
    std::array<int, 4> dpad;   // up, down, left, right as buttons; -1 where the d-pad is a hat
};

// The Linux joystick order (both libraries' own joystick buttons: the
// kernel's button codes in rising order), as Xbox-style pads report it.
constexpr button_order linux_order = {0, 2, 7, 6, {-1, -1, -1, -1}};
// SDL2's game-controller order, which sdl12-compat offers when asked
// (SDL12COMPAT_USE_GAME_CONTROLLERS): the same on every pad SDL2 knows.
constexpr button_order controller_order = {0, 2, 6, 4, {11, 12, 13, 14}};

// The stick presses an arrow beyond press_at and lets go of it within
// release_at: a dead zone around the middle and no chatter at the edge.
constexpr Sint16 press_at = 16000;
constexpr Sint16 release_at = 8000;

constexpr std::array<SDLKey, 4> arrows = {SDLK_UP, SDLK_DOWN, SDLK_LEFT, SDLK_RIGHT};
enum direction { up, down, left, right };
// What holds an arrow down: each source a bit.
enum source : unsigned { hat = 1, stick = 2, dpad_buttons = 4 };

std::deque<SDL_Event> queued;     // key presses waiting in front of SDL's queue
bool return_taken = false;        // an Alt+Return press was taken: its release goes too
std::array<unsigned, 4> held{};   // per arrow, the sources holding it
button_order order = linux_order;

void queue_key(SDLKey key, Uint8 type)
{
    SDL_Event event;
    std::memset(&event, 0, sizeof event);
    event.type = type;
    event.key.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = key;
    queued.push_back(event);
}

// Sets whether `from` holds arrow `d`; queues the arrow's press or release
// when that changes whether anything holds it.
void hold(int d, unsigned from, bool holding)
{
    const unsigned before = held[static_cast<std::size_t>(d)];
    const unsigned after = holding ? (before | from) : (before & ~from);
    held[static_cast<std::size_t>(d)] = after;
    if ((before == 0) != (after == 0)) {
        queue_key(arrows[static_cast<std::size_t>(d)], after != 0 ? SDL_KEYDOWN : SDL_KEYUP);
    }
}

void hat_moved(Uint8 value)
{
    hold(up, hat, (value & SDL_HAT_UP) != 0);
    hold(down, hat, (value & SDL_HAT_DOWN) != 0);
    hold(left, hat, (value & SDL_HAT_LEFT) != 0);
    hold(right, hat, (value & SDL_HAT_RIGHT) != 0);
}

// One half of a stick axis: pressed beyond press_at, released within release_at.
void stick_half(int d, int value)
{
    const bool holding = (held[static_cast<std::size_t>(d)] & stick) != 0;
    if (!holding && value > press_at) {
        hold(d, stick, true);
    } else if (holding && value < release_at) {
        hold(d, stick, false);
    }
}

void axis_moved(Uint8 axis, Sint16 value)
{
    if (axis == 0) {
        stick_half(left, -value);
        stick_half(right, value);
    } else if (axis == 1) {
        stick_half(up, -value);
        stick_half(down, value);
    }
}

void button_changed(int button, Uint8 type)
{
    const std::array<std::pair<int, SDLKey>, 4> keys = {
        {{order.south, SDLK_x}, {order.west, SDLK_z}, {order.start, SDLK_RETURN}, {order.back, SDLK_ESCAPE}}};
    for (const auto &[number, key] : keys) {
        if (button == number) {
            queue_key(key, type == SDL_JOYBUTTONDOWN ? SDL_KEYDOWN : SDL_KEYUP);
            return;
        }
    }
    for (std::size_t d = 0; d < order.dpad.size(); ++d) {
        if (button == order.dpad[d]) {
            hold(static_cast<int>(d), dpad_buttons, type == SDL_JOYBUTTONDOWN);
        }
    }
}

bool is_alt_return(const SDL_KeyboardEvent &key)
{
    return key.keysym.sym == SDLK_RETURN && (key.keysym.mod & KMOD_ALT) != 0;
}

// Whether a key event belongs to the fullscreen switch; a press of it switches.
bool takes_fullscreen_key(const SDL_KeyboardEvent &key)
{
    const bool pressed = key.type == SDL_KEYDOWN;
    if (key.keysym.sym == SDLK_F11) {
        if (pressed) {
            desktop::toggle_fullscreen();
        }
        return true;
    }
    if (key.keysym.sym != SDLK_RETURN) {
        return false;
    }
    if (pressed && is_alt_return(key)) {
        return_taken = true;
        desktop::toggle_fullscreen();
        return true;
    }
    if (!pressed && return_taken) {
        return_taken = false;
        return true;
    }
    return false;
}

}   // namespace

bool desktop::translate_event(SDL_Event &event)
{
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        return !takes_fullscreen_key(event.key);
    case SDL_VIDEOEXPOSE:
        present_again();
        return true;
    case SDL_JOYHATMOTION:
        hat_moved(event.jhat.value);
        return false;
    case SDL_JOYAXISMOTION:
        axis_moved(event.jaxis.axis, event.jaxis.value);
        return false;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
        button_changed(event.jbutton.button, event.type);
        return false;
    case SDL_JOYBALLMOTION:
        return false;
    default:
        return true;
    }
}

bool desktop::next_queued_event(SDL_Event *event)
{
    if (queued.empty()) {
        return false;
    }
    if (event != nullptr) {
        *event = queued.front();
        queued.pop_front();
    }
    return true;
}

bool desktop::pads_in_controller_order()
{
    const SDL_version *library = SDL_Linked_Version();
    const char *asked = std::getenv("SDL12COMPAT_USE_GAME_CONTROLLERS");
    const bool on_sdl2 = library != nullptr && library->patch >= 50;   // sdl12-compat reports 1.2.50 and up
    return on_sdl2 && asked != nullptr && *asked != '\0' && *asked != '0' && std::strcmp(asked, "false") != 0;
}

void desktop::open_pads()
{
    order = pads_in_controller_order() ? controller_order : linux_order;
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) < 0) {
        return;
    }
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        SDL_JoystickOpen(i);
    }
    SDL_JoystickEventState(SDL_ENABLE);
}
