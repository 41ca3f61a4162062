// The desktop layer's hooks that a replay on the null platform leaves out:
// there are no signals to watch, no window to switch or show again.
#include "desktop.h"

void desktop::end_if_signalled()
{
}

void desktop::toggle_fullscreen()
{
}

void desktop::present_again()
{
}

void desktop::settle_new_window()
{
}
