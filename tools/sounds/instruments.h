// Sample voices for the tracker tunes.
#pragma once

#include "modfile.h"

namespace snd {

// Pitched voices repeat every 32, 64 or 128 bytes (all exact octaves of one
// another), so they stay in tune together whatever note plays them:
//   cycle 32  -> C-2 sounds as middle C
//   cycle 64  -> C-2 sounds an octave lower
//   cycle 128 -> C-2 sounds two octaves lower (bass)
// Drums are built to be played at C-3; the hi-hats at B-3 for their top end.
const voice_library &sample_library();

}   // namespace snd
