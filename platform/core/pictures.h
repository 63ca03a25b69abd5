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

struct Picture {
  Texture* texture = nullptr;  // the pixels as loaded, alpha and all
  bool translucent = false;    // some pixel is not fully opaque
};

int PictureAdd(Picture&& picture);  // returns its handle
// The picture of a handle about to be drawn; null for -1 (its load said its
// line) and for an unknown handle (said once).
Picture* PictureForDraw(int handle, const char* operation);
// The operation that draws the picture at (x, y) under the current blend.
DrawOp PictureOp(const Picture& picture, int x, int y, int transparent);

// Every picture, for the backend to destroy their textures; then cleared.
int PictureCount();
Picture& PictureAt(int handle);
void PicturesClear();
