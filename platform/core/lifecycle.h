// InitKit and EndKit, the same on every platform: the order in which the
// core's modules and the backend (core/backend.h) start and end.
//
//   InitKit: the backend's window and back screen, the drawing area's
//            place and the pacing, the input state, the default font, an
//            empty recorder; then the kit runs.
//   EndKit:  the recorded frames first (so that no operation names a
//            texture about to be destroyed), the pictures, the texts and
//            the font, every texture, the backend, then the core's state
//            back to its defaults, all but the configuration.
#pragma once
