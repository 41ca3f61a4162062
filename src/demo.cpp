// The screen flow: start-up once, then the title menu and whichever screen it
// chooses, until QUIT.
#include "game.h"

extern "C" int SDL_main(int argc, char *argv[])
{
    setup(argc, argv);
    int choice = choice_play;
    do {
        choice = menuloop();
        if (choice == choice_play) {
            demoloop();
        } else if (choice == choice_options) {
            optionsloop();
        }
        // CREDITS, and anything unexpected, lead straight back to the menu.
    } while (choice != choice_quit);
    shutdown();
    return 0;
}
