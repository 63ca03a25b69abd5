// libspng decoding the chunks the core's stream hands on (core/png.h),
// straight into 4 bytes a pixel, R G B A in memory order, rows packed: one
// copy of the pixels, decoded in place into the block that becomes the
// picture. Shared by the backends that decode with libspng (Linux, the
// browser), so that the same file gets the same decoder, limits and words.
#pragma once

#include "core/backend.h"

// BackendDecodePicture's work: null on success, libspng's reason otherwise.
const char* SpngDecode(PngStream& stream, DecodedPicture* out);
