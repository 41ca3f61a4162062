// What the game's web platform asks of the page's JavaScript (platform.js).
#pragma once

extern "C" {

// Prepares the browser's SDL for the game: effects without a panner, and the
// page's hooks for starting sound after a key press.
void web_platform_start();
// Gives the browser a turn if the game has held the page for a while (the
// start-up's loads call it, so that the page never freezes while they run).
void web_startup_turn();

// The rate, in frames per second, at which the page plays sound.
int web_sound_rate();
// Starts queueing a tune: from now on the page calls web_tune_render_block()
// (music.cpp) whenever fewer than a couple of seconds are queued, until it
// returns 0; the first blocks are rendered at once.
void web_tune_start();
// Queues `frames` interleaved stereo 16-bit frames after the ones queued.
void web_tune_queue(const short *samples, int frames);
// 1 while a tune plays (or has blocks still to play), 0 once it has ended or was halted.
int web_tune_playing();
// Stops the tune that plays, if any, and drops what is queued.
void web_tune_halt();
}
