// The options screen: its own picture and title, nothing to set yet, and one
// way out back to the title menu.
#include "game.h"

#include <algorithm>

namespace {

constexpr int main_menu_entry = 0;
constexpr int last_entry = static_cast<int>(options_labels.size()) - 1;

void draw_options_screen()
{
    draw_backdrop(img_menu_bkgd);
    draw_centered_text(img_font[font_purple][font_bright], 0, "O P T I O N S");
    SDL_Flip(screen);
}

// With a single entry the selection cannot move; the keys still tick.
void move_selection(int &selected, int step)
{
    selected = std::clamp(selected + step, main_menu_entry, last_entry);
    playsound(snd_menuitem);
}

}   // namespace

// Polls without pausing and leaves as soon as the queue is found empty after
// the way out was taken.
int optionsloop()
{
    int selected = main_menu_entry;
    bool done = false;
    draw_options_screen();

    for (;;) {
        SDL_Event event;
        if (!SDL_PollEvent(&event)) {
            if (done) {
                return selected;
            }
            continue;
        }
        switch (read_menu_input(event)) {
        case menu_input::leave:
            done = true;
            break;
        case menu_input::confirm:
            if (selected == main_menu_entry) {
                done = true;
            }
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
    }
}
