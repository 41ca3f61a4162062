// What the game's web platform asks of the page's JavaScript (platform.js).
#pragma once

extern "C" {

// Prepares the browser's SDL for the game: effects without a panner, and the
// page's hooks for starting sound after a key press.
void web_platform_start();

// Starts an empty tune and returns its number.
int web_tune_create();
// Appends `frames` interleaved stereo 16-bit frames to tune `tune`.
void web_tune_append(int tune, const short *samples, int frames);
// Makes the appended frames one playable buffer at `rate` frames per second;
// returns 0 when there is nothing to play or no sound in the browser.
int web_tune_finish(int tune, int rate);
// Plays tune `tune` once from its start, stopping any other.
void web_tune_play(int tune);
// 1 while a tune plays, 0 once it has ended or was halted.
int web_tune_playing();
// Stops the tune that plays, if any.
void web_tune_halt();
}
