// Termination signals on the desktop.
#include "desktop.h"

void desktop::end_if_signalled()
{
}
