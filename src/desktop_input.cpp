// Input the desktop adds to the keyboard's. F11 and Alt+Return switch
// fullscreen on every screen and reach none of them; an uncovered window gets
// its whole picture again; and a gamepad's moves become the key presses and
// releases they stand for, by the game's key bindings: the hat (d-pad) and
// the left stick are the arrows, the south face button jumps, the west one
// strikes (held, it charges), Start confirms and Back (Select, Share) leaves.
#include "desktop.h"
#include "game.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The stick presses an arrow beyond press_at and lets go of it within
// release_at: a dead zone around the middle and no chatter at the edge.
constexpr Sint16 press_at = 16000;
constexpr Sint16 release_at = 8000;

enum direction { up, down, left, right };
// The keys the pad's four directions stand for, in direction order.
constexpr std::array<SDLKey, 4> arrows = {key_for(menu_input::up), key_for(menu_input::down),
                                          key_for(scene_input::left), key_for(scene_input::right)};
static_assert(key_for(menu_input::down) == key_for(scene_input::crouch),
              "one arrow chooses down and crouches");
// What holds an arrow down: each source a bit.
enum source : unsigned { hat = 1, stick = 2, dpad_buttons = 4 };

// A make of pad, told by a word of its name in any case (the kernel's name on
// classic SDL, SDL2's on sdl12-compat), and its buttons in the kernel's order.
struct pad_make {
    std::string_view word;
    const pad_layout *layout;
};
constexpr std::array<pad_make, 15> makes_by_name = {{
    {"xbox", &xbox_pad},
    {"x-box", &xbox_pad},
    {"playstation(r)3", &playstation3_pad},
    {"ps3 controller", &playstation3_pad},
    {"playstation", &playstation_pad},
    {"dualsense", &playstation_pad},
    {"dualshock", &playstation_pad},
    {"ps4 controller", &playstation_pad},
    {"ps5 controller", &playstation_pad},
    {"sony", &playstation_pad},
    {"wireless controller", &playstation_pad},   // a PlayStation 4 pad over Bluetooth
    {"nintendo", &nintendo_pad},
    {"pro controller", &nintendo_pad},
    {"joy-con", &nintendo_pad},
    {"switch", &nintendo_pad},
}};
// A pad whose name says nothing, told by how many buttons the kernel gives it.
struct pad_count {
    int buttons;
    const pad_layout *layout;
};
constexpr std::array<pad_count, 3> makes_by_count = {{
    {13, &playstation_pad},
    {14, &nintendo_pad},
    {17, &playstation3_pad},
}};

std::deque<SDL_Event> queued;      // key presses waiting in front of SDL's queue
bool return_taken = false;         // an Alt+Return press was taken: its release goes too
std::array<unsigned, 4> held{};    // per arrow, the sources holding it
std::vector<pad_layout> layouts;   // per opened pad, by its index; Xbox-style where none

const pad_layout &layout_of(Uint8 pad)
{
    return pad < layouts.size() ? layouts[pad] : xbox_pad;
}

std::string lower_case(const char *text)
{
    std::string lower = text != nullptr ? text : "";
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    return lower;
}

// Whether SDL2 names a Nintendo pad's face buttons by their labels, as its
// game controllers do unless SDL_GAMECONTROLLER_USE_BUTTON_LABELS says "0" or "false".
bool controllers_use_labels()
{
    const char *asked = std::getenv("SDL_GAMECONTROLLER_USE_BUTTON_LABELS");
    return asked == nullptr || *asked == '\0' || (*asked != '0' && lower_case(asked) != "false");
}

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

void button_changed(Uint8 pad, int button, Uint8 type)
{
    const pad_layout &layout = layout_of(pad);
    const std::array<std::pair<int, SDLKey>, 4> keys = {{{layout.south, key_for(scene_input::jump)},
                                                         {layout.west, key_for(scene_input::strike)},
                                                         {layout.start, key_for(menu_input::confirm)},
                                                         {layout.back, key_for(menu_input::leave)}}};
    for (const auto &[number, key] : keys) {
        if (button == number) {
            queue_key(key, type == SDL_JOYBUTTONDOWN ? SDL_KEYDOWN : SDL_KEYUP);
            return;
        }
    }
    for (std::size_t d = 0; d < layout.dpad.size(); ++d) {
        if (button == layout.dpad[d]) {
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
        button_changed(event.jbutton.which, event.jbutton.button, event.type);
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

// sdl12-compat reads its switch as a number (C's atoi: "1" on, "true" off).
bool desktop::pads_in_controller_order()
{
    const char *asked = std::getenv("SDL12COMPAT_USE_GAME_CONTROLLERS");
    return desktop::on_sdl12_compat() && asked != nullptr &&
           static_cast<int>(std::strtol(asked, nullptr, 10)) != 0;
}

const pad_layout &desktop::layout_for_pad(const char *name, int buttons, bool controllers)
{
    const std::string lower = lower_case(name);
    const auto named = std::find_if(makes_by_name.begin(), makes_by_name.end(), [&](const pad_make &make) {
        return lower.find(make.word) != std::string::npos;
    });
    if (controllers) {
        const bool labelled = named != makes_by_name.end() && named->layout == &nintendo_pad;
        return labelled && controllers_use_labels() ? labelled_controller_pad : controller_pad;
    }
    if (named != makes_by_name.end()) {
        return *named->layout;
    }
    const auto counted = std::find_if(makes_by_count.begin(), makes_by_count.end(),
                                      [&](const pad_count &make) { return make.buttons == buttons; });
    return counted != makes_by_count.end() ? *counted->layout : xbox_pad;
}

void desktop::open_pads()
{
    const bool controllers = pads_in_controller_order();
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) < 0) {
        return;
    }
    layouts.clear();
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        SDL_Joystick *pad = SDL_JoystickOpen(i);
        const int buttons = pad != nullptr ? SDL_JoystickNumButtons(pad) : 0;
        layouts.push_back(layout_for_pad(SDL_JoystickName(i), buttons, controllers));
    }
    SDL_JoystickEventState(SDL_ENABLE);
}
