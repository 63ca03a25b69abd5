// MakeColor and its inverse (see colour.h).
#include "core/colour.h"

#include "core/config.h"
#include "kit.h"

namespace {

int Clamp8(int v) {
  return v < 0 ? 0 : v > 255 ? 255 : v;
}

}  // namespace

int MakeColor(int red, int green, int blue) {
  const int r = Clamp8(red), g = Clamp8(green), b = Clamp8(blue);
  // At 16 bits each channel keeps its top 5, 6 and 5 bits: white gives (31 << 11) | (63 << 5) | 31
  // = 0xFFFF.
  if (Config().colorBits == 16) return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
  return (r << 16) | (g << 8) | b;
}

Rgb DecodeColor(int value) {
  if (Config().colorBits == 16) {
    const int r = (value >> 11) & 31, g = (value >> 5) & 63, b = value & 31;
    // Repeating the top bits in the low ones maps 31 to 248 | 7 = 255 and 0 to 0, so full and
    // empty channels survive the round trip.
    return Rgb{static_cast<uint8_t>((r << 3) | (r >> 2)), static_cast<uint8_t>((g << 2) | (g >> 4)),
               static_cast<uint8_t>((b << 3) | (b >> 2))};
  }
  // Each cast keeps only its channel's low byte.
  return Rgb{static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8),
             static_cast<uint8_t>(value)};
}
