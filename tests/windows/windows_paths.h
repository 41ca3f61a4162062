// Where the Windows build's Linux-side tests find the checkout, the cross
// build's PNG program and the player's archive. The build writes these into
// one small unit of its own (windows_paths.cpp in its folder), so that no
// other unit's compile names a folder.
#pragma once

namespace windows_paths {

extern const char *const source_dir;         // the checkout: media and the icon
extern const char *const png_outcomes_exe;   // the cross-built PNG reader's outcomes, run under Wine
extern const char *const player_archive;     // the zip a player downloads

}   // namespace windows_paths
