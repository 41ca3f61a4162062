// What the Windows platform adds around the game's units besides the desktop
// layer's input: the process's folder, start-up messages a player can see,
// and the window's picture, title and icon.
#pragma once

namespace windows_platform {

// Makes the folder holding the executable the working folder, so that the
// media beside it are found whatever folder the game was started from;
// false (with a message on stderr) when it cannot.
bool work_beside_executable();

// Copies everything the game writes on stderr into memory as well, so that
// an error can still be shown when there is no console to read it in.
void keep_error_text();

// Shows the errors written on stderr in a message box, once, if there were any.
void show_errors();

}   // namespace windows_platform
