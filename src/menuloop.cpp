// The title menu: the title picture, its tune, and a wheel of three labels at
// the bottom with the selected one in the middle.
#include "game.h"

#include <algorithm>

namespace {

constexpr int first_label = 0;
constexpr int last_label = static_cast<int>(menu_labels.size()) - 1;
constexpr int line_height = 16;
constexpr Uint32 idle_wait_ms = 100;

void draw_label(std::size_t shade, int y, int label)
{
    draw_centered_text(img_font[font_gold][shade], y, menu_labels[static_cast<std::size_t>(label)]);
}

// The selection moves within the labels; a move at either end still redraws
// and ticks, so the player hears the key was taken.
void move_selection(int &selected, int step)
{
    selected = std::clamp(selected + step, first_label, last_label);
    show_menu_screen(selected);
    playsound(snd_menuitem);
}

}   // namespace

menu_input read_menu_input(const SDL_Event &event)
{
    if (event.type == SDL_QUIT) {
        return menu_input::leave;
    }
    if (event.type != SDL_KEYDOWN) {
        return menu_input::none;
    }
    return menu_binding(event.key.keysym.sym);
}

void draw_backdrop(SDL_Surface *backdrop)
{
    SDL_FillRect(screen, nullptr, color_black);
    SDL_Rect where{static_cast<Sint16>((screen->w - backdrop->w) / 2),
                   static_cast<Sint16>((screen->h - backdrop->h) / 2), 0, 0};
    SDL_UpperBlit(backdrop, nullptr, screen, &where);
}

void show_menu_screen(int selected)
{
    draw_backdrop(img_title_bkgd);

    const int middle = screen->h - 2 * line_height;
    if (selected > first_label) {
        draw_label(font_dim, middle - line_height, selected - 1);
    }
    draw_label(font_bright, middle, selected);
    if (selected < last_label) {
        draw_label(font_dim, middle + line_height, selected + 1);
    }
    SDL_Flip(screen);
}

// A choice takes effect the next time the queue is found empty, so events
// queued behind the confirming key still count.
int menuloop()
{
    int selected = choice_play;
    bool done = false;
    show_menu_screen(selected);

    for (;;) {
        SDL_Event event;
        if (SDL_PollEvent(&event)) {
            switch (read_menu_input(event)) {
            case menu_input::leave:
                selected = choice_quit;
                done = true;
                break;
            case menu_input::confirm:
                done = true;
                break;
            case menu_input::up:
                move_selection(selected, -1);
                break;
            case menu_input::down:
                move_selection(selected, +1);
                break;
            case menu_input::none:
                break;
            }
            continue;
        }

        SDL_Delay(idle_wait_ms);
        keep_tune_playing(mus_title);
        if (done) {
            break;
        }
    }
    if (use_audio) {
        Mix_HaltMusic();
    }
    return selected;
}
