// The order in which the kit starts and ends, as far as the core's own
// state goes. A backend's InitKit asks KitMayStart first and calls
// KitStarted once every module is ready; its EndKit asks KitMayEnd first,
// calls KitEnding before any module lets go of what it made (so that no
// recorded operation outlives its texture), and KitEnded last.
#pragma once

// False, with its line, when the kit runs already.
bool KitMayStart();
void KitStarted();
// False, with its line, when the kit is not running.
bool KitMayEnd();
// Drops the operations recorded and not flipped, and the frame on screen.
void KitEnding();
// Puts the core's state back to its defaults, all but the configuration.
void KitEnded();
