// Input the desktop adds to the keyboard's.
#include "desktop.h"

bool desktop::translate_event(SDL_Event &)
{
    return true;
}
