// PNG decoding with libspng, after the core's header checks: straight into
// 4 bytes a pixel, R G B A in memory order, rows packed.
#pragma once

#include <cstddef>
#include <cstdint>

struct Decoded {
  uint32_t* pixels = nullptr;  // malloc'd; width * height words
  int width = 0;
  int height = 0;
  bool mayBeTranslucent = true;  // false when the file can hold no transparency
};

// Reads and decodes the file. Says its one line (naming the path) and
// returns false on failure.
bool DecodePngFile(const char* path, Decoded* out);
// Decodes a PNG held in memory; `name` stands for the path in the line.
bool DecodePngMemory(const unsigned char* bytes, size_t size, const char* name, Decoded* out);
void FreeDecoded(Decoded& decoded);

// Whether some pixel is not fully opaque.
bool HasTranslucency(const Decoded& decoded);
