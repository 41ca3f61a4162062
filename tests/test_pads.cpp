// Gamepads of every common make: which buttons the desktop layer takes for
// jump, strike, confirm and leave, chosen by the pad's name or its button
// count; and the real program played by a pad alone through each SDL 1.2
// library's own joystick code, on an X server of its own per case. On
// classic SDL 1.2 the pad is a named pipe the library opens as its joystick
// device, whose kernel answers (name, buttons, axes) and input events a
// preloaded device gives (tests/support/pad_device.cpp); on sdl12-compat it
// is an SDL2 virtual joystick attached before the game starts its joysticks.
#include "desktop.h"
#include "game.h"
#include "support/child_process.h"
#include "support/xvfb.h"
#include "test_paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// The layer's choice of layout
// ---------------------------------------------------------------------------

TEST(PadLayouts, ChosenByNameThenByButtonCount)
{
    struct choice {
        const char *name;
        int buttons;
        bool controllers;
        const pad_layout *layout;
    };
    const choice choices[] = {
        {"Microsoft X-Box 360 pad", 11, false, &xbox_pad},
        {"Xbox Wireless Controller", 11, false, &xbox_pad},
        {"Sony Interactive Entertainment Wireless Controller", 13, false, &playstation_pad},
        {"Wireless Controller", 13, false, &playstation_pad},
        {"DualSense Wireless Controller", 13, false, &playstation_pad},
        {"PS4 Controller", 13, false, &playstation_pad},
        {"Sony PLAYSTATION(R)3 Controller", 17, false, &playstation3_pad},
        {"Nintendo Switch Pro Controller", 14, false, &nintendo_pad},
        {"Pro Controller", 14, false, &nintendo_pad},
        {"USB Gamepad", 13, false, &playstation_pad},
        {"USB Gamepad", 14, false, &nintendo_pad},
        {"USB Gamepad", 17, false, &playstation3_pad},
        {"USB Gamepad", 12, false, &xbox_pad},
        {nullptr, 0, false, &xbox_pad},
        {"Sony Interactive Entertainment Wireless Controller", 21, true, &controller_pad},
        {"Xbox One Controller", 21, true, &controller_pad},
        {"Nintendo Switch Pro Controller", 21, true, &labelled_controller_pad},
    };
    for (const choice &c : choices) {
        EXPECT_EQ(&desktop::layout_for_pad(c.name, c.buttons, c.controllers), c.layout)
            << (c.name != nullptr ? c.name : "(no name)") << ", " << c.buttons << " buttons";
    }
}

// SDL2 names a Nintendo pad's face buttons by their labels unless its hint
// says "0" or "false"; then they are by place, as every other pad's.
TEST(PadLayouts, NintendoControllersFollowSdl2sLabelHint)
{
    struct hint {
        const char *value;
        const pad_layout *layout;
    };
    const hint hints[] = {{"1", &labelled_controller_pad},
                          {"", &labelled_controller_pad},
                          {"0", &controller_pad},
                          {"False", &controller_pad}};
    for (const hint &h : hints) {
        setenv("SDL_GAMECONTROLLER_USE_BUTTON_LABELS", h.value, 1);
        EXPECT_EQ(&desktop::layout_for_pad("Nintendo Switch Pro Controller", 21, true), h.layout) << h.value;
    }
    unsetenv("SDL_GAMECONTROLLER_USE_BUTTON_LABELS");
}

// ---------------------------------------------------------------------------
// Pads as the kernel presents them
// ---------------------------------------------------------------------------

// The kernel's button codes (linux/input-event-codes.h).
constexpr int btn_south = 0x130;   // also BTN_A
constexpr int btn_east = 0x131;
constexpr int btn_north = 0x133;   // also BTN_X, which an Xbox pad's west button sends
constexpr int btn_west = 0x134;    // also BTN_Y
constexpr int btn_z = 0x135;
constexpr int btn_tl = 0x136;
constexpr int btn_tr = 0x137;
constexpr int btn_tl2 = 0x138;
constexpr int btn_tr2 = 0x139;
constexpr int btn_select = 0x13a;
constexpr int btn_start = 0x13b;
constexpr int btn_mode = 0x13c;
constexpr int btn_thumbl = 0x13d;
constexpr int btn_thumbr = 0x13e;
constexpr std::array<int, 4> btn_dpad = {0x220, 0x221, 0x222, 0x223};   // up, down, left, right
constexpr int abs_y = 0x01;
constexpr int sdl2_dpad_down = 12;   // SDL2's game-controller button SDL_CONTROLLER_BUTTON_DPAD_DOWN
constexpr int abs_hat0y = 0x11;

// A make of pad as its kernel driver presents it: the name, every button
// code it has, the codes its south, west, Start and Back buttons send, and
// whether its d-pad is four buttons (otherwise a hat).
struct pad_make {
    const char *label;
    const char *name;
    std::vector<int> codes;
    int south;
    int west;
    int start;
    int back;
    bool dpad_buttons;
};

const std::vector<int> playstation_codes = {btn_south, btn_east,   btn_north, btn_west,   btn_tl,
                                            btn_tr,    btn_tl2,    btn_tr2,   btn_select, btn_start,
                                            btn_mode,  btn_thumbl, btn_thumbr};

const pad_make xbox_360 = {"Xbox360",
                           "Microsoft X-Box 360 pad",
                           {btn_south, btn_east, btn_north, btn_west, btn_tl, btn_tr, btn_select, btn_start,
                            btn_mode, btn_thumbl, btn_thumbr},
                           btn_south,
                           btn_north,
                           btn_start,
                           btn_select,
                           false};
const pad_make dualshock4 = {"PlayStation4",    "Sony Interactive Entertainment Wireless Controller",
                             playstation_codes, btn_south,
                             btn_west,          btn_start,
                             btn_select,        false};
const pad_make nameless = {
    "Nameless13Buttons", "USB Gamepad", playstation_codes, btn_south, btn_west, btn_start, btn_select, false};
const pad_make dualshock3 = {"PlayStation3",
                             "Sony PLAYSTATION(R)3 Controller",
                             [] {
                                 std::vector<int> codes = playstation_codes;
                                 codes.insert(codes.end(), btn_dpad.begin(), btn_dpad.end());
                                 return codes;
                             }(),
                             btn_south,
                             btn_west,
                             btn_start,
                             btn_select,
                             true};
const pad_make switch_pro = {"SwitchPro",
                             "Nintendo Switch Pro Controller",
                             {btn_south, btn_east, btn_north, btn_west, btn_z, btn_tl, btn_tr, btn_tl2,
                              btn_tr2, btn_select, btn_start, btn_mode, btn_thumbl, btn_thumbr},
                             btn_south,
                             btn_west,
                             btn_start,
                             btn_select,
                             false};

// Where a button code lands in the library's numbering: both libraries'
// Linux joysticks number the codes from BTN_JOYSTICK up first, then those below.
int library_number(const pad_make &make, int code)
{
    constexpr int btn_joystick = 0x120;
    std::vector<int> order = make.codes;
    std::sort(order.begin(), order.end(), [](int a, int b) {
        return (a >= btn_joystick) == (b >= btn_joystick) ? a < b : a >= btn_joystick;
    });
    return static_cast<int>(std::find(order.begin(), order.end(), code) - order.begin());
}

// ---------------------------------------------------------------------------
// The player: the menus and a jump and a strike, by pad alone
// ---------------------------------------------------------------------------

enum class control { south, west, start, back, dpad_down, stick_up };

struct move {
    long tick;   // the game's music upkeep: after each idle wait of the menu, once a scene frame
    control what;
    bool pressed;
};

// Down on the d-pad (OPTIONS), Start, Back out of the options screen, the
// stick up (PLAY, at the top already: a tick), Start; in the scene a jump, a
// strike, Back to the menu and Back again to quit.
const std::vector<move> play = {
    {1, control::dpad_down, true}, {2, control::dpad_down, false}, {3, control::start, true},
    {4, control::start, false},    {4, control::back, true},       {5, control::back, false},
    {6, control::stick_up, true},  {7, control::stick_up, false},  {8, control::start, true},
    {9, control::start, false},    {11, control::south, true},     {14, control::south, false},
    {16, control::west, true},     {22, control::west, false},     {24, control::back, true},
    {25, control::back, false},    {26, control::back, true},      {27, control::back, false},
};
// What the game plays meanwhile: two menu ticks, the scene's gong, the jump,
// its landing and the strike's swing.
const std::vector<std::string> heard = {"menuitem.wav", "menuitem.wav", "gong.wav",
                                        "jump.wav",     "thud.wav",     "thwack.wav"};

// How the pad is given to the library.
enum class device { kernel_pipe, sdl2_joystick, sdl2_controller };

// The script line of one move on `make` given as `how` (pad_device.cpp's format).
std::string script_line(const move &m, const pad_make &make, device how)
{
    const int value = m.pressed ? 1 : 0;
    const auto code_of = [&](control c) {
        switch (c) {
        case control::south:
            return make.south;
        case control::west:
            return make.west;
        case control::start:
            return make.start;
        default:
            return make.back;
        }
    };
    std::ostringstream line;
    line << m.tick << ' ';
    if (m.what == control::stick_up) {
        line << (how == device::kernel_pipe ? "abs " : "axis ") << abs_y << ' ' << (m.pressed ? -20000 : 0);
    } else if (m.what == control::dpad_down && how == device::sdl2_controller) {
        line << "button " << sdl2_dpad_down << ' ' << value;
    } else if (m.what == control::dpad_down && make.dpad_buttons) {
        line << (how == device::kernel_pipe ? "key " : "button ")
             << (how == device::kernel_pipe ? btn_dpad[1] : library_number(make, btn_dpad[1])) << ' '
             << value;
    } else if (m.what == control::dpad_down) {
        line << (how == device::kernel_pipe ? "abs " : "hat ") << (how == device::kernel_pipe ? abs_hat0y : 0)
             << ' ' << (how == device::kernel_pipe ? value : (m.pressed ? SDL_HAT_DOWN : SDL_HAT_CENTERED));
    } else if (how == device::kernel_pipe) {
        line << "key " << code_of(m.what) << ' ' << value;
    } else if (how == device::sdl2_joystick) {
        line << "button " << library_number(make, code_of(m.what)) << ' ' << value;
    } else {
        // SDL2's game controller: A, X, Start and Back, by their places on the pad.
        const std::array<int, 4> placed = {0, 2, 6, 4};
        line << "button " << placed[static_cast<std::size_t>(m.what)] << ' ' << value;
    }
    return line.str() + "\n";
}

bool on_sdl12_compat()
{
    return SDL_Linked_Version()->patch >= 50;
}

// One case: a make of pad, how the library is given it, and the game's switch for SDL2's controllers.
struct pad_case {
    const pad_make *make;
    device how;
    const char *use_game_controllers;   // SDL12COMPAT_USE_GAME_CONTROLLERS, or null
    std::string label;
};

// How a failing case names itself.
void PrintTo(const pad_case &c, std::ostream *out)
{
    *out << c.label;
}

class PadPlays : public ::testing::TestWithParam<pad_case> {
protected:
    void SetUp() override
    {
        const bool compat_case = GetParam().how != device::kernel_pipe;
        if (compat_case != on_sdl12_compat()) {
            GTEST_SKIP() << "a case for the other SDL 1.2 library";
        }
        std::string pattern = (std::filesystem::temp_directory_path() / "pad-XXXXXX").string();
        folder_ = mkdtemp(pattern.data());
    }
    void TearDown() override
    {
        if (!folder_.empty()) {
            std::filesystem::remove_all(folder_);
        }
    }

    // The game on `display` with the pad preloaded, playing `play`.
    child::process start_game(const std::string &display)
    {
        const pad_case &c = GetParam();
        std::ofstream script(folder_ / "script");
        for (const move &m : play) {
            script << script_line(m, *c.make, c.how);
        }
        child::launch how;
        how.argv = {test_paths::demo_binary};
        how.folder = test_paths::source_dir;
        how.only_set = true;
        how.set = {{"DISPLAY", display},
                   {"SDL_VIDEODRIVER", "x11"},
                   {"SDL_AUDIODRIVER", "dummy"},
                   {"LD_PRELOAD", test_paths::pad_device_library},
                   {"ASAN_OPTIONS",
                    "detect_leaks=0:verify_asan_link_order=0"},   // the preloaded pad comes first; what the
                                                                  // platform keeps is not the game's
                   {"PAD_SCRIPT", (folder_ / "script").string()},
                   {"PAD_NAME", c.make->name}};
        if (const char *libraries = std::getenv("LD_LIBRARY_PATH")) {
            how.set["LD_LIBRARY_PATH"] = libraries;
        }
        if (c.use_game_controllers != nullptr) {
            how.set["SDL12COMPAT_USE_GAME_CONTROLLERS"] = c.use_game_controllers;
        }
        if (c.how == device::kernel_pipe) {
            const std::string pipe = (folder_ / "pad").string();
            EXPECT_EQ(mkfifo(pipe.c_str(), 0600), 0);
            std::ostringstream codes;
            for (const int code : c.make->codes) {
                codes << std::hex << code << ',';
            }
            how.set["SDL_JOYSTICK_DEVICE"] = pipe;
            how.set["PAD_FIFO"] = pipe;
            how.set["PAD_KEYS"] = codes.str();
        } else {
            how.set["PAD_VIRTUAL"] = c.how == device::sdl2_controller ? "controller" : "joystick";
            // SDL2 drops a pad's presses while no window has the keyboard's
            // focus, which a bare X server on a busy machine gives late.
            how.set["SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS"] = "1";
            how.set["PAD_BUTTONS"] = std::to_string(c.make->codes.size());
        }
        return child::process::start(how);
    }

    std::filesystem::path folder_;
};

// The effects the game played, as the device heard them.
std::vector<std::string> effects_in(const std::string &said)
{
    std::vector<std::string> effects;
    std::istringstream lines(said);
    const std::string mark = "pad: played ";
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(mark, 0) == 0) {
            effects.push_back(line.substr(mark.size()));
        }
    }
    return effects;
}

TEST_P(PadPlays, TheMenusAJumpAndAStrikeAndQuits)
{
    xvfb server;
    ASSERT_FALSE(server.name().empty()) << "Xvfb did not start:\n" << server.errors();
    child::process game = start_game(server.name());
    const auto ending = game.wait();
    ASSERT_TRUE(ending.has_value()) << "the game did not end: the pad's Back never quit it\n" << game.err();
    EXPECT_TRUE(ending->exited_with(0)) << ending->describe() << "\n" << game.err();
    EXPECT_EQ(effects_in(game.err()), heard) << game.err();
}

const pad_case pad_cases[] = {
    {&xbox_360, device::kernel_pipe, nullptr, "ClassicXbox360"},
    {&xbox_360, device::kernel_pipe, "1", "ClassicXbox360IgnoringSdl2Controllers"},
    {&dualshock4, device::kernel_pipe, nullptr, "ClassicPlayStation4"},
    {&dualshock3, device::kernel_pipe, nullptr, "ClassicPlayStation3"},
    {&nameless, device::kernel_pipe, nullptr, "ClassicNameless13Buttons"},
    {&switch_pro, device::kernel_pipe, nullptr, "ClassicSwitchPro"},
    {&xbox_360, device::sdl2_joystick, nullptr, "CompatXbox360"},
    {&dualshock4, device::sdl2_joystick, "true", "CompatPlayStation4WithControllersTrueReadAsOff"},
    {&dualshock3, device::sdl2_joystick, nullptr, "CompatPlayStation3"},
    {&nameless, device::sdl2_joystick, "0", "CompatNameless13Buttons"},
    {&switch_pro, device::sdl2_joystick, nullptr, "CompatSwitchPro"},
    // (SDL2 2.26 guesses a layout of its own for a virtual pad named as an Xbox 360 pad, Back held.)
    {&nameless, device::sdl2_controller, "1", "CompatNamelessAsController"},
    {&dualshock4, device::sdl2_controller, " 2yes", "CompatPlayStation4AsControllerByNumber"},
};

INSTANTIATE_TEST_SUITE_P(EveryMake, PadPlays, ::testing::ValuesIn(pad_cases),
                         [](const ::testing::TestParamInfo<pad_case> &info) { return info.param.label; });

}   // namespace
