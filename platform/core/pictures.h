// Pictures, the same on every platform: LoadPicture's refusals and checks
// (core/png.h) around the backend's decoder (core/backend.h), the handle
// table, DrawPicture, and their release at EndKit.
//
// Handles are small non-negative integers, indexes into the table; -1 (a
// failed load) and any unknown handle draw nothing.
#pragma once

// EndKit: every picture's texture released (core/texture.h), the handle
// table emptied.
void PicturesRelease();
