// The smooth scale (see smooth.h).
#include "core/smooth.h"

#include <cstdlib>

namespace {

constexpr uint32_t kWeightOne = 256;  // a tap's weight: 256ths
// The four pixels' weights, products of two taps' weights, sum to this.
constexpr int kMixShift = 16;
constexpr uint32_t kMixHalf = uint32_t{1} << (kMixShift - 1);

// Red and blue apart in one 64-bit word, blue at bit 0 and red at bit 32:
// each has room for its value times 65536 without reaching the other.
inline uint64_t RedBlue(uint32_t pixel) {
  return (pixel & 0xFFu) | (uint64_t(pixel & 0xFF0000u) << 16);
}

// The four pixels mixed by their weights (summing to 65536), each channel
// rounded once.
inline uint32_t Mix(uint32_t p00, uint32_t p10, uint32_t p01, uint32_t p11, uint32_t w00,
                    uint32_t w10, uint32_t w01, uint32_t w11) {
  const uint64_t rb = RedBlue(p00) * w00 + RedBlue(p10) * w10 + RedBlue(p01) * w01 +
                      RedBlue(p11) * w11 + (uint64_t{kMixHalf} << 32 | kMixHalf);
  // Green's value times 65536 fits a 32-bit word from bit 8 up.
  const uint32_t g = (p00 & 0xFF00u) * w00 + (p10 & 0xFF00u) * w10 + (p01 & 0xFF00u) * w01 +
                     (p11 & 0xFF00u) * w11 + (kMixHalf << 8);
  const uint32_t red = uint32_t(rb >> (32 + kMixShift)) & 0xFFu;
  const uint32_t blue = uint32_t(rb >> kMixShift) & 0xFFu;
  return 0xFF000000u | red << 16 | ((g >> kMixShift) & 0xFF00u) | blue;
}

void MakeTaps(SmoothTap* taps, int to, int from) {
  for (int i = 0; i < to; ++i) taps[i] = SmoothTapFor(i, to, from);
}

}  // namespace

SmoothTap SmoothTapFor(int i, int to, int from) {
  const double at = (i + 0.5) * from / to - 0.5;
  SmoothTap tap;
  if (at <= 0) return tap;  // the first pixel alone
  tap.first = static_cast<int>(at);
  if (tap.first >= from - 1) {
    tap.first = tap.second = from - 1;  // the last pixel alone
    return tap;
  }
  tap.second = tap.first + 1;
  tap.weight = static_cast<uint32_t>((at - tap.first) * kWeightOne + 0.5);
  return tap;
}

bool SmoothScaleFor(const SmoothScale& scale, int width, int height, int fromWidth,
                    int fromHeight) {
  return scale.columns && scale.width == width && scale.height == height &&
         scale.fromWidth == fromWidth && scale.fromHeight == fromHeight;
}

bool SmoothScaleMake(SmoothScale& scale, int width, int height, int fromWidth, int fromHeight) {
  if (SmoothScaleFor(scale, width, height, fromWidth, fromHeight)) return true;
  SmoothScaleFree(scale);
  if (width <= 0 || height <= 0 || fromWidth <= 0 || fromHeight <= 0) return false;
  // One block: the columns' taps, then the rows'.
  auto* taps = static_cast<SmoothTap*>(std::malloc(sizeof(SmoothTap) * (size_t(width) + size_t(height))));
  if (!taps) return false;
  scale.columns = taps;
  scale.rows = taps + width;
  MakeTaps(scale.columns, width, fromWidth);
  MakeTaps(scale.rows, height, fromHeight);
  scale.width = width;
  scale.height = height;
  scale.fromWidth = fromWidth;
  scale.fromHeight = fromHeight;
  return true;
}

void SmoothScaleFree(SmoothScale& scale) {
  std::free(scale.columns);
  scale = SmoothScale{};
}

void SmoothScaleRow(const SmoothScale& scale, const uint32_t* source, int pitch, int y,
                    uint32_t* out) {
  const SmoothTap& row = scale.rows[y];
  const uint32_t* upper = source + size_t(row.first) * size_t(pitch);
  const uint32_t* lower = source + size_t(row.second) * size_t(pitch);
  const uint32_t down = row.weight, up = kWeightOne - row.weight;
  for (int x = 0; x < scale.width; ++x) {
    const SmoothTap& column = scale.columns[x];
    const uint32_t right = column.weight, left = kWeightOne - column.weight;
    out[x] = Mix(upper[column.first], upper[column.second], lower[column.first],
                 lower[column.second], left * up, right * up, left * down, right * down);
  }
}
