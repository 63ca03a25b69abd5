// Pacing of the flip to the display's refresh rate: the loop never spins a
// core, whether or not the present itself waited for the vertical blank.
#pragma once

// The display's rate; 0 or less when it does not say (60 Hz is assumed).
void PacingStart(int refreshHz);
void PacingReset();       // on again, no flip yet
void SetPacing(bool on);  // off: flips do not wait (benchmarks)
// After each present: how long to wait until the next refresh is due, in
// nanoseconds (0: none); the cadence moves on. The backend sleeps it.
long long PaceFlipWaitNs();
