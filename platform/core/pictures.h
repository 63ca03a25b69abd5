// The picture handle table and the checks made on a picture file before
// anything is decoded.
//
// Handles are small non-negative integers, indexes into the table; -1 (a
// failed load) and any unknown handle draw nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/types.h"

// Limits checked from the header, before anything is decoded: a 1 MB file
// can declare a picture of gigabytes. A side of up to 16384 pixels is
// accepted, and an area of up to 12288 x 12288 pixels (576 MiB decoded).
inline constexpr uint32_t kMaxPictureSide = 16384;
inline constexpr uint64_t kMaxPicturePixels = uint64_t{12288} * 12288;

// A PNG file's numbers (chunk lengths, sizes): 4 bytes, most significant first.
inline uint32_t BigEndian32(const unsigned char* b) {
  return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
}

// Bytes of a PNG file that hold its signature and its size.
inline constexpr size_t kPngHeaderBytes = 24;

// Checks the first `got` bytes of the file at `path` (kPngHeaderBytes when
// it has that many): a PNG whose declared size is within the limits. Says
// its one line and returns false otherwise.
bool PngHeaderAcceptable(const unsigned char* header, size_t got, const char* path);

// Whether a chunk of this type (its 4 letters) carries what the picture is
// drawn from: every critical chunk (IHDR, PLTE, IDAT, IEND: first letter
// upper case) and the transparency chunk (tRNS). Every other ancillary
// chunk (text, ICC profile, gamma, Exif...) is skipped unread, so its
// damage (a bad checksum, an empty text, a thousand of them) is no reason
// to refuse the picture, and it takes no memory.
bool PngChunkDrawn(const unsigned char* type);

// For a decoder that reads the whole file from memory: keeps, in place,
// the signature and the chunks PngChunkDrawn names, up to IEND, and
// shortens `size` to them. A critical chunk whose checksum is wrong refuses
// the picture (false, with its line); a tRNS chunk whose checksum is wrong
// is dropped. A chunk cut short by the end of the file is kept as it is,
// for the decoder to say so.
bool PngKeepDrawnChunks(unsigned char* bytes, size_t* size, const char* path);

struct Picture {
  Texture* texture = nullptr;  // the pixels as loaded, alpha and all
  bool translucent = false;    // some pixel is not fully opaque
};

int PictureAdd(Picture&& picture);  // returns its handle
// LoadPicture's checks before anything is read: a running kit and a path.
// True, with the line said, when the load is refused.
bool PictureLoadRefused(const char* path);
// The picture of a handle about to be drawn; null for -1 (its load said its
// line) and for an unknown handle (said once).
Picture* PictureForDraw(int handle, const char* operation);
// The operation that draws the picture at (x, y) under the current blend.
DrawOp PictureOp(const Picture& picture, int x, int y, int transparent);

// EndKit: every picture's texture released (core/texture.h), the handle
// table emptied.
void PicturesRelease();
