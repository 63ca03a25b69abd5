// What both fuzz targets share: the kit started once on the headless kit
// (no display) with no pacing, and restarted now and
// then so that what it keeps for the whole run (loaded pictures) stays
// bounded over millions of inputs.
#pragma once

// Starts the kit the first time; afterwards restarts it (EndKit, InitKit)
// once every `restartEvery` calls. Ends the process with a message if the
// kit cannot start: the fuzz run would test nothing.
void FuzzKitReady(int restartEvery);

// The colour value of white, as the programs make it.
int FuzzWhite();
