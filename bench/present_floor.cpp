// The floor for the desktop layer's presenting: the cheapest way the SDL 1.2
// library at hand offers to put a 640x480x16 picture in a real window, the
// whole picture every frame, without the layer. Run under callgrind by
// bench/window-frame.sh, which counts the instructions in present_frame only.
//
//   present_floor flip16 FRAMES   a 16-bit window, the picture blitted to it and flipped
//                                 (the library converts at the flip)
//   present_floor blit32 FRAMES   a window of the display's own depth, the picture
//                                 converted by SDL's blitter, then the whole window updated
//
// The picture is the scene's screenshot (docs/screens/scene-run.png), read
// relative to the working folder.
#include "game.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The scene's picture as the game's screen holds it: 5-6-5 pixels.
SDL_Surface *game_picture()
{
    SDL_Surface *read = IMG_Load("docs/screens/scene-run.png");
    if (read == nullptr) {
        return nullptr;
    }
    SDL_Surface *picture = SDL_CreateRGBSurface(SDL_SWSURFACE, screen_width, screen_height, screen_depth,
                                                0xf800, 0x07e0, 0x001f, 0);
    if (picture != nullptr) {
        SDL_BlitSurface(read, nullptr, picture, nullptr);
    }
    SDL_FreeSurface(read);
    return picture;
}

// One frame's presenting; not inlined, so that callgrind can count it alone.
__attribute__((noinline)) void present_frame(SDL_Surface *picture, SDL_Surface *window, bool flip)
{
    SDL_BlitSurface(picture, nullptr, window, nullptr);
    if (flip) {
        SDL_Flip(window);
    } else {
        SDL_UpdateRect(window, 0, 0, 0, 0);
    }
    SDL_PumpEvents();
}

}   // namespace

int main(int argc, char **argv)
{
    if (argc != 3 || (std::strcmp(argv[1], "flip16") != 0 && std::strcmp(argv[1], "blit32") != 0)) {
        std::fputs("usage: present_floor flip16|blit32 FRAMES\n", stderr);
        return 2;
    }
    const bool flip16 = std::strcmp(argv[1], "flip16") == 0;
    const int frames = std::atoi(argv[2]);
    if (SDL_Init(SDL_INIT_VIDEO) < 0) {
        std::fprintf(stderr, "present_floor: %s\n", SDL_GetError());
        return 1;
    }
    std::atexit(SDL_Quit);
    SDL_Surface *window =
        SDL_SetVideoMode(screen_width, screen_height, flip16 ? screen_depth : 0, SDL_SWSURFACE);
    SDL_Surface *picture = game_picture();
    if (window == nullptr || picture == nullptr) {
        std::fprintf(stderr, "present_floor: %s\n", SDL_GetError());
        return 1;
    }
    for (int i = 0; i < frames; ++i) {
        present_frame(picture, window, flip16);
    }
    std::printf("%s: %d frames presented into a %d-bit window\n", argv[1], frames,
                window->format->BitsPerPixel);
    SDL_FreeSurface(picture);
    return 0;
}
