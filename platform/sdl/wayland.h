// A check made before SDL starts on a Wayland display.
#pragma once

// Whether SDL is about to start on a Wayland compositor that offers no
// seat, on which SDL 2.26 crashes.
bool WaylandHasNoSeat();
