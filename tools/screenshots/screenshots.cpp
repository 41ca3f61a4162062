// Takes headless screenshots of every screen with the real media, for the
// README and for reviewing the art without playing:
//   screenshots <repo root> <output folder>
// The scene shots follow a fixed script of key presses, so they come out the
// same on every run.
#include "game.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct key_event {
    Uint32 frame;   // the scene frame whose intake takes it
    SDLKey key;
    bool pressed;
};

struct shot {
    Uint32 frame;   // saved right after this frame
    const char *name;
};

// Land on the floor, crouch until the sparkles rise, super-jump over the
// column onto the ledge, run along it, then turn, charge a strike and throw.
const std::vector<key_event> script = {
    {2, SDLK_x, true},        {28, SDLK_x, false},      {30, SDLK_DOWN, true},
    {56, SDLK_x, true},       {56, SDLK_RIGHT, true},   {57, SDLK_DOWN, false},
    {90, SDLK_x, false},      {104, SDLK_RIGHT, false}, {110, SDLK_LEFT, true},
    {111, SDLK_LEFT, false},  {112, SDLK_z, true},      {156, SDLK_z, false},
};

const std::vector<shot> shots = {
    {54, "scene-crouch"}, {64, "scene-superjump"}, {98, "scene-run"}, {152, "scene-charge"},
    {160, "scene-projectile"},
};

void push_key(SDLKey key, bool pressed)
{
    SDL_Event event{};
    event.type = pressed ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.type = event.type;
    event.key.state = pressed ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = key;
    SDL_PushEvent(&event);
}

// One channel of a 16-bit pixel widened to 8 bits by repeating its top bits.
// Done here because the SDL 1.2 libraries' SDL_GetRGB widen differently.
Uint8 widened(Uint16 pixel, Uint32 mask, Uint8 shift, Uint8 loss)
{
    const unsigned value = (pixel & mask) >> shift;
    return static_cast<Uint8>((value << loss) | (value >> (8u - 2u * loss)));
}

// Writes the 16-bit screen as an RGB PNG.
bool save_screen(const std::filesystem::path &path)
{
    std::vector<png_byte> rgb(static_cast<std::size_t>(screen->w * screen->h * 3));
    for (int y = 0; y < screen->h; ++y) {
        for (int x = 0; x < screen->w; ++x) {
            const auto *row = static_cast<const Uint8 *>(screen->pixels) + y * screen->pitch;
            const Uint16 pixel = reinterpret_cast<const Uint16 *>(row)[x];
            const SDL_PixelFormat &f = *screen->format;
            const auto at = static_cast<std::size_t>((y * screen->w + x) * 3);
            rgb[at] = widened(pixel, f.Rmask, f.Rshift, f.Rloss);
            rgb[at + 1] = widened(pixel, f.Gmask, f.Gshift, f.Gloss);
            rgb[at + 2] = widened(pixel, f.Bmask, f.Bshift, f.Bloss);
        }
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(screen->w);
    image.height = static_cast<png_uint_32>(screen->h);
    image.format = PNG_FORMAT_RGB;
    const bool written = png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
    png_image_free(&image);
    if (!written) {
        std::fprintf(stderr, "screenshots: cannot write %s\n", path.c_str());
    }
    return written;
}

bool shoot_scene(const std::filesystem::path &out)
{
    scene_state s;
    start_scene(s);
    std::size_t next_event = 0;
    std::size_t next_shot = 0;
    while (next_shot < shots.size()) {
        const Uint32 frame = s.frame_count + 1;
        while (next_event < script.size() && script[next_event].frame == frame) {
            push_key(script[next_event].key, script[next_event].pressed);
            ++next_event;
        }
        scene_frame(s);
        if (shots[next_shot].frame == frame) {
            if (!save_screen(out / (std::string(shots[next_shot].name) + ".png"))) {
                return false;
            }
            ++next_shot;
        }
    }
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: screenshots <repo root> <output folder>\n");
        return 2;
    }
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const std::filesystem::path out = std::filesystem::absolute(argv[2]);
    std::filesystem::create_directories(out);
    std::filesystem::current_path(argv[1]);

    if (SDL_Init(SDL_INIT_NOPARACHUTE) < 0) {
        return 1;
    }
    std::atexit(SDL_Quit);
    setup(argc, argv);

    show_menu_screen(0);
    bool ok = save_screen(out / "title.png");
    show_menu_screen(2);
    ok = ok && save_screen(out / "title-credits.png");

    push_key(SDLK_ESCAPE, true);
    optionsloop();
    ok = ok && save_screen(out / "options.png");

    ok = ok && shoot_scene(out);
    return ok ? 0 : 1;
}
