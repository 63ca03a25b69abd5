// Pacing of the flip to the display's refresh rate: the loop never spins a
// core, whether or not the present itself waited for the vertical blank.
#pragma once

// The display's rate; 0 or less when it does not say (60 Hz is assumed).
void PacingStart(int refreshHz);
void PacingReset();       // on again, no flip yet
void SetPacing(bool on);  // off: flips do not wait (benchmarks)
// Waits until the next refresh is due; called after each present.
void PaceFlip();
// The same choice without the wait, for a platform whose own sleep is finer
// than the standard library's: the nanoseconds to wait now (0: none), the
// cadence moved on as PaceFlip would.
long long PaceFlipWaitNs();
