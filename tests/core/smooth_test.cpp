// The smooth scale (platform/core/smooth.cpp) against a bilinear filter
// written here from its rule, in integers: each place pixel's centre mapped
// back into the source, the second pixel's weight along each side rounded
// to 256ths, the four pixels mixed by the products of the weights, each
// channel rounded once.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/smooth.h"

namespace {

// Along one side: the two source pixels a place pixel mixes and the
// second's weight in 256ths. The centre of place pixel i lies at source
// coordinate ((2i + 1) * from - to) / (2 * to), in units of source pixels
// whose centres are at whole numbers.
struct Along {
  int first;
  int second;
  int weight;
};

Along Oracle(int i, int to, int from) {
  const long long numerator = (2LL * i + 1) * from - to;  // over 2 * to
  const long long denominator = 2LL * to;
  if (numerator <= 0) return {0, 0, 0};
  const long long first = numerator / denominator;
  if (first >= from - 1) return {from - 1, from - 1, 0};
  const long long rest = numerator - first * denominator;  // 0 <= rest < denominator
  // round(256 * rest / denominator), a half up
  const int weight = static_cast<int>((512 * rest + denominator) / (2 * denominator));
  return {static_cast<int>(first), static_cast<int>(first) + 1, weight};
}

int Channel(uint32_t pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xFF); }

std::vector<uint32_t> Bilinear(const std::vector<uint32_t>& source, int fromWidth,
                               int fromHeight, int width, int height) {
  std::vector<uint32_t> out(size_t(width) * size_t(height));
  for (int y = 0; y < height; ++y) {
    const Along v = Oracle(y, height, fromHeight);
    for (int x = 0; x < width; ++x) {
      const Along u = Oracle(x, width, fromWidth);
      const uint32_t p00 = source[size_t(v.first) * size_t(fromWidth) + size_t(u.first)];
      const uint32_t p10 = source[size_t(v.first) * size_t(fromWidth) + size_t(u.second)];
      const uint32_t p01 = source[size_t(v.second) * size_t(fromWidth) + size_t(u.first)];
      const uint32_t p11 = source[size_t(v.second) * size_t(fromWidth) + size_t(u.second)];
      uint32_t pixel = 0xFF000000u;
      for (int shift : {16, 8, 0}) {
        const long sum = long(Channel(p00, shift)) * (256 - u.weight) * (256 - v.weight) +
                         long(Channel(p10, shift)) * u.weight * (256 - v.weight) +
                         long(Channel(p01, shift)) * (256 - u.weight) * v.weight +
                         long(Channel(p11, shift)) * u.weight * v.weight;
        pixel |= uint32_t((sum + 32768) / 65536) << shift;
      }
      out[size_t(y) * size_t(width) + size_t(x)] = pixel;
    }
  }
  return out;
}

// Colours of every kind, their alpha bytes too (which the scale does not
// read).
std::vector<uint32_t> Pixels(int width, int height, uint32_t seed) {
  std::vector<uint32_t> pixels(size_t(width) * size_t(height));
  uint32_t state = seed;
  for (uint32_t& p : pixels) {
    state = state * 1664525u + 1013904223u;
    p = state;
  }
  return pixels;
}

// The scale's rows, each written into a row wider than the place, so that
// a write past its end shows.
std::vector<uint32_t> Scaled(const SmoothScale& scale, const std::vector<uint32_t>& source,
                             int pitch) {
  constexpr uint32_t kUntouched = 0x12345678u;
  std::vector<uint32_t> out;
  std::vector<uint32_t> row(size_t(scale.width) + 1);
  for (int y = 0; y < scale.height; ++y) {
    row.assign(row.size(), kUntouched);
    SmoothScaleRow(scale, source.data(), pitch, y, row.data());
    EXPECT_EQ(row.back(), kUntouched) << "row " << y << " written past its end";
    out.insert(out.end(), row.begin(), row.end() - 1);
  }
  return out;
}

TEST(SmoothScale, EveryPixelIsTheBilinearMixRoundedOnce) {
  const struct {
    const char* name;
    int fromWidth, fromHeight, width, height;
  } kCases[] = {
      {"identity", 5, 3, 5, 3},
      {"one column, taller", 1, 4, 3, 7},
      {"one row, wider", 4, 1, 9, 2},
      {"one pixel to many", 1, 1, 4, 3},
      {"upscale", 3, 2, 8, 5},
      {"downscale", 7, 5, 3, 2},
      {"two by two to one: the centre", 2, 2, 1, 1},
      {"one and a half", 4, 4, 6, 6},
      {"a letterboxed fit", 8, 6, 11, 8},
      {"wider, shorter", 6, 6, 10, 4},
      {"the drawing area at 1.5", 800, 600, 1200, 900},
      {"the drawing area, tiled", 800, 600, 988, 741},
  };
  uint32_t seed = 1;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint32_t> source = Pixels(c.fromWidth, c.fromHeight, seed++);
    SmoothScale scale;
    ASSERT_TRUE(SmoothScaleMake(scale, c.width, c.height, c.fromWidth, c.fromHeight));
    const std::vector<uint32_t> got = Scaled(scale, source, c.fromWidth);
    const std::vector<uint32_t> want =
        Bilinear(source, c.fromWidth, c.fromHeight, c.width, c.height);
    int wrong = 0;
    for (size_t i = 0; i < want.size(); ++i) {
      if (got[i] == want[i]) continue;
      if (++wrong <= 5) {
        ADD_FAILURE() << "pixel (" << i % size_t(c.width) << ", " << i / size_t(c.width)
                      << "): " << std::hex << got[i] << ", want " << want[i];
      }
    }
    EXPECT_EQ(wrong, 0);
    SmoothScaleFree(scale);
  }
}

TEST(SmoothScale, IdentityAndFlatColoursComeOutAsTheyWent) {
  // The same size: every pixel its own, opaque.
  const std::vector<uint32_t> source = Pixels(7, 4, 99);
  SmoothScale scale;
  ASSERT_TRUE(SmoothScaleMake(scale, 7, 4, 7, 4));
  const std::vector<uint32_t> got = Scaled(scale, source, 7);
  for (size_t i = 0; i < source.size(); ++i) EXPECT_EQ(got[i], source[i] | 0xFF000000u) << i;
  // One colour at any size stays that colour: the weights sum to one.
  const std::vector<uint32_t> flat(size_t(5) * 3, 0x00FF7F01u);
  ASSERT_TRUE(SmoothScaleMake(scale, 13, 8, 5, 3));
  for (uint32_t p : Scaled(scale, flat, 5)) ASSERT_EQ(p, 0xFFFF7F01u);
  SmoothScaleFree(scale);
}

TEST(SmoothScale, RowsArePitchApart) {
  // A source of 3 x 2 inside rows of 5 words: the words beyond the third
  // are not the source's and must not reach the place.
  const uint32_t kJunk = 0xFFFFFFFFu;
  const std::vector<uint32_t> padded = {0xFF000000u, 0xFF000000u, 0xFF000000u, kJunk, kJunk,
                                        0xFF000000u, 0xFF000000u, 0xFF000000u, kJunk, kJunk};
  SmoothScale scale;
  ASSERT_TRUE(SmoothScaleMake(scale, 7, 5, 3, 2));
  for (uint32_t p : Scaled(scale, padded, 5)) ASSERT_EQ(p, 0xFF000000u);
  SmoothScaleFree(scale);
}

TEST(SmoothScale, TapsSampleAtTheCentresAndHoldTheEdges) {
  // Worked by hand: a centre at (i + 1/2) * from / to - 1/2 source pixels.
  const struct {
    int i, to, from;
    SmoothTap want;
  } kCases[] = {
      {0, 3, 2, {0, 0, 0}},    // -1/6: before the first centre
      {1, 3, 2, {0, 1, 128}},  // 1/2
      {2, 3, 2, {1, 1, 0}},    // 7/6: past the last centre
      {0, 2, 3, {0, 1, 64}},   // 1/4
      {1, 2, 3, {1, 2, 192}},  // 7/4
      {0, 1, 2, {0, 1, 128}},  // 1/2
      {0, 4, 1, {0, 0, 0}},    // a side one pixel long
      {3, 4, 1, {0, 0, 0}},
      {2, 5, 5, {2, 3, 0}},    // the same size: the pixel itself
      {4, 5, 5, {4, 4, 0}},
      {0, 3, 4, {0, 1, 43}},   // 1/6: 42.67 of 256
      {2, 3, 4, {2, 3, 213}},  // 17/6: 5/6 past the third, 213.33 of 256
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.i << " of " << c.to << " over " << c.from);
    const SmoothTap got = SmoothTapFor(c.i, c.to, c.from);
    EXPECT_EQ(got.first, c.want.first);
    EXPECT_EQ(got.second, c.want.second);
    EXPECT_EQ(got.weight, c.want.weight);
  }
}

TEST(SmoothScale, TapsAreMadeOncePerSizeAndRefusedForNone) {
  SmoothScale scale;
  ASSERT_TRUE(SmoothScaleMake(scale, 12, 9, 8, 6));
  const SmoothTap* made = scale.columns;
  EXPECT_TRUE(SmoothScaleFor(scale, 12, 9, 8, 6));
  ASSERT_TRUE(SmoothScaleMake(scale, 12, 9, 8, 6));
  EXPECT_EQ(scale.columns, made);  // the same sizes: the same taps, not made again
  ASSERT_TRUE(SmoothScaleMake(scale, 12, 10, 8, 6));
  EXPECT_FALSE(SmoothScaleFor(scale, 12, 9, 8, 6));
  EXPECT_TRUE(SmoothScaleFor(scale, 12, 10, 8, 6));
  EXPECT_EQ(scale.rows[9].first, 5);  // the new height's last row: the source's last
  const struct {
    int width, height, fromWidth, fromHeight;
  } kNone[] = {{0, 9, 8, 6}, {12, 9, 0, 6}, {12, -1, 8, 6}};
  for (const auto& n : kNone) {
    EXPECT_FALSE(SmoothScaleMake(scale, n.width, n.height, n.fromWidth, n.fromHeight));
    EXPECT_EQ(scale.columns, nullptr);
    EXPECT_FALSE(SmoothScaleFor(scale, n.width, n.height, n.fromWidth, n.fromHeight));
  }
  SmoothScaleFree(scale);
}

}  // namespace
