// A gamepad of the test's own, preloaded into the real `demo` program
// (LD_PRELOAD) by the pad tests, so that a pad plays the game through the SDL
// 1.2 library's own joystick code:
//
//   PAD_FIFO=path       classic SDL 1.2: the library opens the named pipe as
//                       its joystick device (SDL_JOYSTICK_DEVICE, the same
//                       path); this device answers the kernel's event-device
//                       questions about it (name, buttons, axes) and writes
//                       the kernel's input events into the pipe;
//   PAD_VIRTUAL=type    sdl12-compat: an SDL2 virtual joystick ("joystick",
//                       or "controller" for one SDL2 treats as a game
//                       controller) attached before the game starts its
//                       joystick subsystem;
//   PAD_NAME=name       the pad's name;
//   PAD_KEYS=c,c,...    (pipe) the kernel's button codes the pad has, in hex;
//   PAD_BUTTONS=n       (virtual) how many buttons it has;
//   PAD_SCRIPT=file     what the player does: one step a line,
//                       "TICK WHAT NUMBER VALUE", WHAT one of key and abs
//                       (pipe: the kernel's codes) or button, hat and axis
//                       (virtual). A tick is the game's music upkeep, which
//                       the title menu runs after each idle wait and the
//                       scene once a frame (the options screen never does).
//
// Every move is written on stderr as "pad: tick TICK WHAT NUMBER VALUE" as it
// is made, and every sound effect the game plays as "pad: played NAME", the
// effect's file name.
#include <SDL.h>
#include <SDL_mixer.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <linux/input.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

template <typename F>
F next(const char *name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// One move of the player's: at a tick, a control to a value.
struct step {
    long tick;
    std::string what;
    int number;
    int value;
};
std::vector<step> script;
long ticks = 0;

// The pipe the library reads as the pad (classic SDL 1.2).
int pipe_end = -1;   // held open for writing, so that the library's opens never wait
struct stat pipe_id = {};
std::vector<int> keys;

// The SDL2 virtual joystick (sdl12-compat), driven through SDL2's own calls.
void *virtual_pad = nullptr;
using set_button_call = int (*)(void *, int, Uint8);
using set_axis_call = int (*)(void *, int, Sint16);
set_button_call set_button = nullptr;
set_button_call set_hat = nullptr;
set_axis_call set_axis = nullptr;

std::map<const Mix_Chunk *, std::string> effect_names;
std::string last_opened;

void read_script()
{
    const char *file = std::getenv("PAD_SCRIPT");
    std::ifstream in(file != nullptr ? file : "");
    step s;
    while (in >> s.tick >> s.what >> s.number >> s.value) {
        script.push_back(s);
    }
}

void read_keys()
{
    std::stringstream list(std::getenv("PAD_KEYS") != nullptr ? std::getenv("PAD_KEYS") : "");
    std::string code;
    while (std::getline(list, code, ',')) {
        keys.push_back(static_cast<int>(std::strtol(code.c_str(), nullptr, 16)));
    }
}

__attribute__((constructor)) void pad_loaded()
{
    read_script();
    if (const char *fifo = std::getenv("PAD_FIFO")) {
        pipe_end = open(fifo, O_RDWR | O_CLOEXEC);
        if (pipe_end < 0 || fstat(pipe_end, &pipe_id) != 0) {
            std::fprintf(stderr, "pad: cannot open %s: %s\n", fifo, std::strerror(errno));
            _exit(3);
        }
        read_keys();
    }
}

bool is_the_pipe(int fd)
{
    struct stat id = {};
    return pipe_end >= 0 && fstat(fd, &id) == 0 && id.st_dev == pipe_id.st_dev && id.st_ino == pipe_id.st_ino;
}

void set_bit(void *bits, std::size_t size, int bit)
{
    const auto byte = static_cast<std::size_t>(bit / 8);
    if (byte < size) {
        static_cast<unsigned char *>(bits)[byte] |= static_cast<unsigned char>(1u << (bit % 8));
    }
}

// The kernel's answers about the pad: its name, the kinds of event it sends,
// its buttons, its axes (the left stick and the hat) and their ranges.
int answer(unsigned long request, void *out)
{
    const unsigned nr = _IOC_NR(request);
    const std::size_t size = _IOC_SIZE(request);
    if (_IOC_TYPE(request) != 'E') {
        errno = ENOTTY;
        return -1;
    }
    if (nr == _IOC_NR(EVIOCGNAME(0))) {
        const char *name = std::getenv("PAD_NAME");
        std::snprintf(static_cast<char *>(out), size, "%s", name != nullptr ? name : "");
        return static_cast<int>(std::strlen(static_cast<char *>(out)) + 1);
    }
    if (nr >= _IOC_NR(EVIOCGBIT(0, 0)) && nr < _IOC_NR(EVIOCGBIT(EV_MAX + 1, 0))) {
        std::memset(out, 0, size);
        const unsigned kind = nr - _IOC_NR(EVIOCGBIT(0, 0));
        if (kind == 0) {
            set_bit(out, size, EV_KEY);
            set_bit(out, size, EV_ABS);
        } else if (kind == EV_KEY) {
            for (const int code : keys) {
                set_bit(out, size, code);
            }
        } else if (kind == EV_ABS) {
            for (const int axis : {ABS_X, ABS_Y, ABS_HAT0X, ABS_HAT0Y}) {
                set_bit(out, size, axis);
            }
        }
        return static_cast<int>(size);
    }
    if (nr >= _IOC_NR(EVIOCGABS(0)) && nr <= _IOC_NR(EVIOCGABS(ABS_MAX))) {
        const unsigned axis = nr - _IOC_NR(EVIOCGABS(0));
        input_absinfo info{};
        info.minimum = axis >= ABS_HAT0X ? -1 : -32768;
        info.maximum = axis >= ABS_HAT0X ? 1 : 32767;
        std::memcpy(out, &info, std::min(size, sizeof info));
        return 0;
    }
    if (nr == _IOC_NR(EVIOCGID)) {
        std::memset(out, 0, size);
        return 0;
    }
    errno = ENOTTY;
    return -1;
}

void write_event(unsigned short type, int code, int value)
{
    input_event event{};
    event.type = type;
    event.code = static_cast<unsigned short>(code);
    event.value = value;
    if (write(pipe_end, &event, sizeof event) != static_cast<ssize_t>(sizeof event)) {
        _exit(3);
    }
}

void play(const step &s)
{
    std::fprintf(stderr, "pad: tick %ld %s %d %d\n", s.tick, s.what.c_str(), s.number, s.value);
    if (s.what == "key") {
        write_event(EV_KEY, s.number, s.value);
    } else if (s.what == "abs") {
        write_event(EV_ABS, s.number, s.value);
    } else if (virtual_pad != nullptr && s.what == "button") {
        set_button(virtual_pad, s.number, static_cast<Uint8>(s.value));
    } else if (virtual_pad != nullptr && s.what == "hat") {
        set_hat(virtual_pad, s.number, static_cast<Uint8>(s.value));
    } else if (virtual_pad != nullptr && s.what == "axis") {
        set_axis(virtual_pad, s.number, static_cast<Sint16>(s.value));
    }
}

// SDL2's description of a virtual joystick (SDL_VirtualJoystickDesc, version 1).
struct virtual_joystick_desc {
    Uint16 version;
    Uint16 type;
    Uint16 naxes;
    Uint16 nbuttons;
    Uint16 nhats;
    Uint16 vendor_id;
    Uint16 product_id;
    Uint16 padding;
    Uint32 button_mask;
    Uint32 axis_mask;
    const char *name;
    void *userdata;
    void (*update)(void *);
    void (*set_player_index)(void *, int);
    int (*rumble)(void *, Uint16, Uint16);
    int (*rumble_triggers)(void *, Uint16, Uint16);
    int (*set_led)(void *, Uint8, Uint8, Uint8);
    int (*send_effect)(void *, const void *, int);
};
constexpr Uint32 sdl2_init_joystick = 0x200;
constexpr Uint32 sdl2_init_gamecontroller = 0x2000;
constexpr Uint16 sdl2_type_gamecontroller = 1;
constexpr Uint16 sdl2_controller_buttons = 15;   // A B X Y Back Guide Start LS RS LB RB and the d-pad
constexpr Uint16 sdl2_controller_axes = 6;

template <typename F>
F sdl2(void *library, const char *name)
{
    return reinterpret_cast<F>(dlsym(library, name));
}

// Attaches the pad to SDL2 under sdl12-compat, before sdl12-compat lists its joysticks.
void attach_virtual_pad(const std::string &type)
{
    void *library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (library == nullptr) {
        std::fprintf(stderr, "pad: SDL2 is not loaded\n");
        _exit(3);
    }
    const bool controller = type == "controller";
    sdl2<int (*)(Uint32)>(library, "SDL_InitSubSystem")(sdl2_init_joystick | sdl2_init_gamecontroller);
    const char *buttons = std::getenv("PAD_BUTTONS");
    virtual_joystick_desc desc{};
    desc.version = 1;
    desc.type = controller ? sdl2_type_gamecontroller : 0;
    desc.naxes = controller ? sdl2_controller_axes : 2;
    desc.nbuttons = controller ? sdl2_controller_buttons
                               : static_cast<Uint16>(std::atoi(buttons != nullptr ? buttons : "0"));
    desc.nhats = controller ? 0 : 1;
    desc.name = std::getenv("PAD_NAME");
    const int index =
        sdl2<int (*)(const virtual_joystick_desc *)>(library, "SDL_JoystickAttachVirtualEx")(&desc);
    virtual_pad = index < 0 ? nullptr : sdl2<void *(*)(int)>(library, "SDL_JoystickOpen")(index);
    if (virtual_pad == nullptr) {
        std::fprintf(stderr, "pad: SDL2 did not attach the virtual pad: %s\n",
                     sdl2<const char *(*)()>(library, "SDL_GetError")());
        _exit(3);
    }
    set_button = sdl2<set_button_call>(library, "SDL_JoystickSetVirtualButton");
    set_hat = sdl2<set_button_call>(library, "SDL_JoystickSetVirtualHat");
    set_axis = sdl2<set_axis_call>(library, "SDL_JoystickSetVirtualAxis");
}

}   // namespace

extern "C" {

int ioctl(int fd, unsigned long request, ...)
{
    va_list arguments;
    va_start(arguments, request);
    void *out = va_arg(arguments, void *);
    va_end(arguments);
    if (is_the_pipe(fd)) {
        return answer(request, out);
    }
    static const auto real = next<int (*)(int, unsigned long, ...)>("ioctl");
    return real(fd, request, out);
}

int SDL_InitSubSystem(Uint32 flags)
{
    static const auto real = next<int (*)(Uint32)>("SDL_InitSubSystem");
    const char *type = std::getenv("PAD_VIRTUAL");
    if ((flags & SDL_INIT_JOYSTICK) != 0 && type != nullptr && virtual_pad == nullptr) {
        attach_virtual_pad(type);
    }
    return real(flags);
}

// The game's music upkeep: one tick of the script.
int Mix_PlayingMusic()
{
    static const auto real = next<int (*)()>("Mix_PlayingMusic");
    ++ticks;
    for (const step &s : script) {
        if (s.tick == ticks) {
            play(s);
        }
    }
    return real();
}

SDL_RWops *SDL_RWFromFile(const char *file, const char *mode)
{
    static const auto real = next<SDL_RWops *(*)(const char *, const char *)>("SDL_RWFromFile");
    last_opened = file != nullptr ? file : "";
    return real(file, mode);
}

Mix_Chunk *Mix_LoadWAV_RW(SDL_RWops *source, int free_source)
{
    static const auto real = next<Mix_Chunk *(*)(SDL_RWops *, int)>("Mix_LoadWAV_RW");
    Mix_Chunk *chunk = real(source, free_source);
    const auto slash = last_opened.rfind('/');
    effect_names[chunk] = last_opened.substr(slash == std::string::npos ? 0 : slash + 1);
    return chunk;
}

int Mix_PlayChannelTimed(int channel, Mix_Chunk *chunk, int loops, int ticks_limit)
{
    static const auto real = next<int (*)(int, Mix_Chunk *, int, int)>("Mix_PlayChannelTimed");
    std::fprintf(stderr, "pad: played %s\n", effect_names[chunk].c_str());
    return real(channel, chunk, loops, ticks_limit);
}

}   // extern "C"
