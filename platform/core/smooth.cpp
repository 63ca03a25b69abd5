// The smooth scale (see smooth.h).
#include "core/smooth.h"

#include <cstdlib>

namespace {

constexpr uint32_t kWeightOne = 256;  // a tap's weight: 256ths
// A pixel mixed along its row and then down its column is its channels'
// values times 256 x 256: shifted back by this, rounded at the half.
constexpr int kMixShift = 16;
constexpr uint32_t kMixHalf = uint32_t{1} << (kMixShift - 1);

// Two pixels along a row mixed by their weights (summing to 256), not
// rounded: red and blue in one word (blue from bit 0, red from bit 16),
// green in another (from bit 8), each channel's value times 256.
struct RowMix {
  uint32_t redBlue;
  uint32_t green;
};

inline RowMix MixAlong(uint32_t a, uint32_t b, uint32_t left, uint32_t right) {
  return {(a & 0xFF00FFu) * left + (b & 0xFF00FFu) * right,
          (a & 0xFF00u) * left + (b & 0xFF00u) * right};
}

// Red and blue of a row mix apart in a 64-bit word, blue from bit 0 and red
// from bit 32, with room for each to be multiplied by 256 again.
inline uint64_t Apart(uint32_t redBlue) {
  return (redBlue & 0xFFFFu) | (uint64_t(redBlue >> 16) << 32);
}

// Two row mixes mixed down the column by their weights (summing to 256):
// each channel's value times 65536, rounded once to the nearest.
inline uint32_t MixDown(RowMix upper, RowMix lower, uint32_t up, uint32_t down) {
  const uint64_t rb = Apart(upper.redBlue) * up + Apart(lower.redBlue) * down +
                      (uint64_t{kMixHalf} << 32 | kMixHalf);
  // Green times 65536 fits a 32-bit word from bit 8.
  const uint32_t g = upper.green * up + lower.green * down + (kMixHalf << 8);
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
    out[x] = MixDown(MixAlong(upper[column.first], upper[column.second], left, right),
                     MixAlong(lower[column.first], lower[column.second], left, right), up, down);
  }
}
