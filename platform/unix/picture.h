// Pictures on Linux: the file opened and read for the core's checks, and
// libspng decoding the chunks the core hands on (core/backend.h, core/png.h),
// straight into 4 bytes a pixel, R G B A in memory order, rows packed.
#pragma once

#include <cstddef>

#include "core/backend.h"

// Decodes a PNG built into the program (the window's icon) through the same
// checks and decoder. False, said, naming it.
bool DecodeBuiltInPng(const unsigned char* bytes, size_t size, const char* name,
                      DecodedPicture* out);
