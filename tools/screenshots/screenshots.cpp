// Takes headless screenshots of every screen with the real media, for the
// README and for reviewing the art without playing:
//   screenshots <repo root> <output folder>
// The scene shots follow a fixed scripted session (scene.session beside this
// file), so they come out the same on every run.
#include "game.h"
#include "headless.h"
#include "png_write.h"
#include "session.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct shot {
    Uint32 frame;   // saved right after this frame
    const char *name;
};

const std::vector<shot> shots = {
    {54, "scene-crouch"},  {64, "scene-superjump"},   {98, "scene-run"},
    {152, "scene-charge"}, {160, "scene-projectile"},
};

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
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(screen->w * screen->h * 3));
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
    const png_pixels pixels{rgb.data(), screen->w, screen->h, 3, static_cast<std::size_t>(screen->w * 3)};
    const bool written = write_png(path.string(), pixels);
    if (!written) {
        std::fprintf(stderr, "screenshots: cannot write %s\n", path.c_str());
    }
    return written;
}

bool shoot_scene(const std::filesystem::path &script_file, const std::filesystem::path &out)
{
    const session::script script = session::load(script_file);
    session::player player(script);
    scene_state s;
    start_scene(s);
    player.start();
    for (const shot &next : shots) {
        while (s.frame_count < next.frame) {
            scene_frame(s);
            player.next();
        }
        if (!save_screen(out / (std::string(next.name) + ".png"))) {
            return false;
        }
    }
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    return true;
}

}   // namespace

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: screenshots <repo root> <output folder>\n");
        return 2;
    }
    use_headless_drivers();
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

    session::queue(session::events("tap escape"));
    optionsloop();
    ok = ok && save_screen(out / "options.png");

    ok = ok && shoot_scene("tools/screenshots/scene.session", out);
    return ok ? 0 : 1;
}
