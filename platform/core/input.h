// The kit's input state, the same on every platform: quit (which sticks),
// focus, keys held and keys that went down during the last ProcessMessage,
// the cursor's visibility and the pointer. ProcessMessage, IsKeyDown,
// ShowMouseCursor and GetMousePosition of kit.h are defined here, on the
// backend's pump and pointer (core/backend.h); events come in through
// core/reports.h.
#pragma once

// InitKit, before the backend starts (its window may report a focus or a
// close while it is made): no quit, active, no key down.
void InputStart();
// InitKit, once the backend has started: the cursor as last asked.
void InputReady();
// EndKit: every default back (cursor shown, no key held).
void InputEnd();
