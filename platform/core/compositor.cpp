// The software compositor. Each operation is reduced to the rectangle it may
// touch (its target, the texture's size, the clip and the back screen together),
// then drawn row by row with a loop made for its blend.
#include "core/compositor.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

constexpr uint32_t kOpaque = 0xFF000000u;  // the top byte every backScreen pixel gets
constexpr uint32_t kFull = 255u * 255u;    // k of a fully opaque draw: alpha * opacity

// The part of `a` inside `b`, in 64 bits so that no edge (x + w) overflows.
// Empty (w and h 0) where they do not meet or either is empty.
Rect Intersect(const Rect& a, const Rect& b) {
  const int64_t x0 = std::max<int64_t>(a.x, b.x);
  const int64_t y0 = std::max<int64_t>(a.y, b.y);
  const int64_t x1 = std::min(int64_t{a.x} + std::max(a.w, 0), int64_t{b.x} + std::max(b.w, 0));
  const int64_t y1 = std::min(int64_t{a.y} + std::max(a.h, 0), int64_t{b.y} + std::max(b.h, 0));
  if (x1 <= x0 || y1 <= y0) return Rect{};
  return Rect{static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0),
              static_cast<int>(y1 - y0)};
}

// Every blend is out = round((s * k + d * (kFull - k)) / kFull) per channel,
// rounded once, computed in one of two ways that give exactly that.
//
// A weight out of 255 (k = 255 * w: the Opacity blend, and the Alpha blend
// at full opacity) is the cheaper one:
//   out = round((s * w + d * (255 - w)) / 255)
// and x / 255 rounded is (x + 128 + ((x + 128) >> 8)) >> 8 for every x up to
// 255 * 255. The three channels are spread to 16-bit lanes of one 64-bit
// word (blue, red, green from the bottom). A lane holds at most
// 255 * 255 + 128 + 254 = 65407, so one multiply by w and one by 255 - w
// blend all three without carries between lanes.
constexpr uint64_t kLanes = 0x000000FF00FF00FFull;
constexpr uint64_t kLaneHalves = 0x0000008000800080ull;

inline uint64_t Spread(uint32_t pixel) {
  return (pixel & 0x00FF00FFu) | (uint64_t{pixel & 0xFF00u} << 24);
}

inline uint32_t MixByte(uint32_t src, uint32_t dst, uint32_t weight) {
  uint64_t x = Spread(src) * weight + Spread(dst) * (255 - weight) + kLaneHalves;
  x = ((x + ((x >> 8) & kLanes)) >> 8) & kLanes;
  return kOpaque | static_cast<uint32_t>(x) | static_cast<uint32_t>(x >> 24);
}

// Any other k (the Alpha blend at part opacity: k = alpha * opacity) goes
// through a 24-bit fixed-point weight W = round(k * 2^24 / kFull):
//   out = (s * W + d * (2^24 - W) + 2^23) >> 24 = d + floor((s - d) * W / 2^24 + 1/2)
// The exact value is d + (s - d) * k / kFull, and
//   (s - d) * k / kFull - (n + 1/2) = (2 * (s - d) * k - (2n + 1) * kFull) / (2 * kFull)
// has an odd numerator (kFull is odd): the exact value is never nearer a
// half than 1 / (2 * kFull) = 7.69e-6. W is off by at most 1/2, which moves
// (s - d) * W / 2^24 by at most 255 / 2 / 2^24 = 7.60e-6: never across a
// half, so the rounding is the same. A channel's sum stays below 2^32, so
// red and blue share one 64-bit multiply, 32 bits apart.
constexpr uint32_t kOne = 1u << 24;
constexpr uint64_t kPairHalves = (uint64_t{kOne / 2} << 32) | (kOne / 2);

inline uint64_t RedBlue(uint32_t pixel) {
  return (pixel & 0xFFu) | (uint64_t{pixel & 0xFF0000u} << 16);
}

inline uint32_t MixFixed(uint32_t src, uint32_t dst, uint32_t w) {
  const uint64_t rb = RedBlue(src) * w + RedBlue(dst) * (kOne - w) + kPairHalves;
  const uint32_t g = (((src >> 8) & 0xFF) * w + ((dst >> 8) & 0xFF) * (kOne - w) + kOne / 2) >> 24;
  return kOpaque | static_cast<uint32_t>((rb >> 40) & 0xFF0000) | (g << 8) |
         static_cast<uint32_t>((rb >> 24) & 0xFF);
}

// A drawing area: `width` x `height` pixels from `dst` on the back screen and
// from `src` in the texture, each row inside both.
struct Span {
  uint32_t* dst = nullptr;
  ptrdiff_t dstPitch = 0;
  const uint32_t* src = nullptr;
  ptrdiff_t srcPitch = 0;
  int width = 0;
  int height = 0;
};

void FillRows(const Span& span, uint32_t colour) {
  uint32_t* row = span.dst;
  for (int y = 0; y < span.height; ++y, row += span.dstPitch) {
    std::fill(row, row + span.width, colour);
  }
}

// The texture's colours with the top byte set. Eight pixels a step through
// a local block, which the compiler turns into vector loads, ORs and stores
// even at -O2 (the two rows may overlap as far as it knows, so a plain loop
// stays one pixel at a time): as fast as memcpy, where memcpy followed by a
// pass setting the top byte takes twice as long.
void CopyRows(const Span& span) {
  constexpr int kBlock = 8;
  uint32_t* row = span.dst;
  const uint32_t* from = span.src;
  for (int y = 0; y < span.height; ++y, row += span.dstPitch, from += span.srcPitch) {
    int x = 0;
    for (; x + kBlock <= span.width; x += kBlock) {
      uint32_t block[kBlock];
      std::memcpy(block, from + x, sizeof block);
      for (uint32_t& pixel : block) pixel |= kOpaque;
      std::memcpy(row + x, block, sizeof block);
    }
    for (; x < span.width; ++x) row[x] = from[x] | kOpaque;
  }
}

// Each pixel at its own alpha, at full opacity. Text and pictures with
// cut-out shapes are mostly fully transparent or fully opaque pixels, which
// are skipped or copied without arithmetic.
void AlphaRows(const Span& span) {
  uint32_t* row = span.dst;
  const uint32_t* from = span.src;
  for (int y = 0; y < span.height; ++y, row += span.dstPitch, from += span.srcPitch) {
    for (int x = 0; x < span.width; ++x) {
      const uint32_t src = from[x];
      const uint32_t alpha = src >> 24;
      if (alpha == 0) continue;
      row[x] = alpha == 255 ? src | kOpaque : MixByte(src, row[x], alpha);
    }
  }
}

// Each pixel at its own alpha times an opacity of 1..254: never fully
// opaque, and transparent only where the alpha is 0. The fixed-point weight
// of every alpha is worked out once for the operation.
void FadedAlphaRows(const Span& span, uint32_t opacity) {
  uint32_t weights[256];
  for (uint32_t alpha = 0; alpha < 256; ++alpha) {
    weights[alpha] =
        static_cast<uint32_t>((uint64_t{alpha * opacity} * 2 * kOne + kFull) / (2 * kFull));
  }
  uint32_t* row = span.dst;
  const uint32_t* from = span.src;
  for (int y = 0; y < span.height; ++y, row += span.dstPitch, from += span.srcPitch) {
    for (int x = 0; x < span.width; ++x) {
      const uint32_t src = from[x];
      const uint32_t w = weights[src >> 24];
      if (w != 0) row[x] = MixFixed(src, row[x], w);
    }
  }
}

// Every pixel at the same weight of 1..254, the source alpha ignored.
void OpacityRows(const Span& span, uint32_t weight) {
  uint32_t* row = span.dst;
  const uint32_t* from = span.src;
  for (int y = 0; y < span.height; ++y, row += span.dstPitch, from += span.srcPitch) {
    for (int x = 0; x < span.width; ++x) row[x] = MixByte(from[x], row[x], weight);
  }
}

// Whether `inner` lies wholly inside `outer` (an empty `inner` does not).
bool Covers(const Rect& outer, const Rect& inner) {
  const Rect both = Intersect(outer, inner);
  return both.w > 0 && both.x == inner.x && both.y == inner.y && both.w == inner.w &&
         both.h == inner.h;
}

// Whether the operation sets every pixel of its area with no regard to what
// was there: a clear, or a texture's colours at full opacity.
bool Opaque(const DrawOp& op) {
  switch (op.blend) {
    case Blend::Clear:
      return true;
    case Blend::Copy:
      return op.texture && op.texture->pixels;
    case Blend::Opacity:
      return op.texture && op.texture->pixels && op.opacity == 255;
    case Blend::Alpha:
      return false;
  }
  return false;
}

void Draw(const BackScreen& backScreen, const DrawOp& op, const Rect& bounds) {
  if (op.blend == Blend::Clear) {
    const Rect area = Intersect(op.target, bounds);
    if (area.w == 0) return;
    FillRows({.dst = backScreen.pixels + ptrdiff_t{area.y} * backScreen.pitch + area.x,
              .dstPitch = backScreen.pitch,
              .width = area.w,
              .height = area.h},
             kOpaque);
    return;
  }
  const Texture* texture = op.texture;
  if (!texture || !texture->pixels) return;
  const Rect whole{op.target.x, op.target.y, std::min(op.target.w, texture->width),
                   std::min(op.target.h, texture->height)};
  const Rect area = Intersect(whole, bounds);
  if (area.w == 0) return;
  // `area` lies inside `whole`, so it starts this far inside the texture.
  const ptrdiff_t sx = ptrdiff_t{area.x} - whole.x;
  const ptrdiff_t sy = ptrdiff_t{area.y} - whole.y;
  const Span span{.dst = backScreen.pixels + ptrdiff_t{area.y} * backScreen.pitch + area.x,
                  .dstPitch = backScreen.pitch,
                  .src = texture->pixels + sy * texture->width + sx,
                  .srcPitch = texture->width,
                  .width = area.w,
                  .height = area.h};
  switch (op.blend) {
    case Blend::Copy:
      CopyRows(span);
      break;
    case Blend::Alpha:
      if (op.opacity == 255) {
        AlphaRows(span);
      } else if (op.opacity != 0) {
        FadedAlphaRows(span, op.opacity);
      }
      break;
    case Blend::Opacity:
      if (op.opacity == 255) {
        CopyRows(span);
      } else if (op.opacity != 0) {
        OpacityRows(span, op.opacity);
      }
      break;
    case Blend::Clear:
      break;
  }
}

}  // namespace

Rect OpArea(const DrawOp& op) {
  if (op.blend == Blend::Clear) return Intersect(op.target, op.target);
  if (!op.texture || !op.texture->pixels) return Rect{};
  return Intersect(Rect{op.target.x, op.target.y, std::min(op.target.w, op.texture->width),
                        std::min(op.target.h, op.texture->height)},
                   op.target);
}

int FirstShown(const DrawOp* ops, int count, const Rect& clip) {
  for (int i = count - 1; i > 0; --i) {
    if (Opaque(ops[i]) && Covers(OpArea(ops[i]), clip)) return i;
  }
  return 0;
}

void Composite(const BackScreen& backScreen, const DrawOp* ops, int count, const Rect& clip) {
  if (!backScreen.pixels || !ops || backScreen.pitch < backScreen.width) return;
  const Rect bounds = Intersect(clip, Rect{0, 0, backScreen.width, backScreen.height});
  if (bounds.w == 0) return;
  for (int i = FirstShown(ops, count, bounds); i < count; ++i) Draw(backScreen, ops[i], bounds);
}
