// Pictures, the same on every platform: LoadPicture's refusals and checks
// (core/png.h) around the backend's decoder (core/backend.h), the handle
// table, DrawPicture, and their release at EndKit.
//
// Handles are small non-negative integers, indexes into the table; -1 (a
// failed load) and any unknown handle draw nothing.
#pragma once

struct DecodedPicture;
struct PngSource;
struct PngStream;

// Decodes the PNG that `source` gives through the checks of core/png.h and
// the backend's decoder (BackendDecodePicture), as LoadPicture does, for a
// backend's own pictures too (the window's icon, built in): null with `out`
// filled, or the reason (held in `stream`, which the caller keeps until it
// is said), with nothing left in `out`. `readFailure`, where given, is
// where the source keeps the platform's reason for a read that failed,
// said in place of the stream's own.
const char* DecodePng(PngStream& stream, const PngSource& source, const char* name,
                      DecodedPicture* out, const char* const* readFailure = nullptr);

// EndKit: every picture's texture released (core/texture.h), the handle
// table emptied.
void PicturesRelease();
