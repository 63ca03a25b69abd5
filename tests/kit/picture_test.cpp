// Picture handles: files that can't be loaded, draws with bad handles, and the
// PNG colour types and bit depths that must load and show the right colours.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <string>

#include "kit.h"
#include "sdl/kit_sdl.h"
#include "support.h"

namespace {

using Picture = std::vector<uint8_t>;

constexpr Rgb kBack{40, 80, 160};

// A tiny PNG that decodes, to cut short.
Picture Truncated() {
  Picture whole = png::SolidRgba(64, 64, 1, 2, 3, 4);
  whole.resize(whole.size() / 2);
  return whole;
}

// Load failures: each returns -1 and says one line naming the path.
TEST_F(KitTest, LoadFailuresReturnMinusOneWithALineNamingThePath) {
  enum class At { File, Nothing, Directory };  // what the path holds
  const struct {
    const char* name;
    At at;
    Picture bytes;
  } cases[] = {
      {"missing file", At::Nothing, {}},
      {"zero-byte file", At::File, {}},
      {"text file", At::File, Picture{'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', '\n'}},
      {"truncated PNG", At::File, Truncated()},
      {"signature only", At::File, Picture{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0}},
      {"directory at the path", At::Directory, {}},
      {"header claims 30000 x 30000", At::File, png::Encode(30000, 30000, 8, png::kRgba, {})},
      {"one pixel wider than the largest side", At::File, png::Encode(16385, 1, 8, png::kRgba, {})},
      {"header claims 0 x 0", At::File, png::Encode(0, 0, 8, png::kRgba, {})},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.path() + "/case" + std::to_string(n++) + ".png";
    if (c.at == At::File) dir.Write(path.substr(dir.path().size() + 1), c.bytes);
    if (c.at == At::Directory) {
      ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    }

    StartStderrCapture();
    const auto start = std::chrono::steady_clock::now();
    const int handle = LoadPicture(path.c_str(), 0);
    const auto took = std::chrono::steady_clock::now() - start;
    const auto lines = StopStderrCapture();

    EXPECT_EQ(handle, -1);
    // The kit's own line; the PNG decoder may add one of its own (libpng
    // prints its errors), which is not the kit's to silence.
    std::vector<std::string> kitLines;
    for (const std::string& line : lines) {
      if (line.rfind("kit: ", 0) == 0) kitLines.push_back(line);
    }
    ASSERT_EQ(kitLines.size(), 1u) << testing::PrintToString(lines);
    EXPECT_NE(kitLines[0].find(path), std::string::npos) << kitLines[0];
    // Refused from the header, not after decoding gigabytes: an upper bound only.
    EXPECT_LT(took, std::chrono::seconds(3));
  }
}

TEST_F(KitTest, NoPathOrEmptyPathIsRefused) {
  for (const char* path : {static_cast<const char*>(nullptr), ""}) {
    StartStderrCapture();
    EXPECT_EQ(LoadPicture(path, 0), -1);
    EXPECT_EQ(StopStderrCapture().size(), 1u);
  }
}

TEST_F(KitTest, HandlesCountUpFromZeroAndFailuresTakeNone) {
  const Picture red = png::SolidRgb(4, 4, 255, 0, 0);
  EXPECT_EQ(LoadBytes("a.png", red), 0);
  StartStderrCapture();
  EXPECT_EQ(LoadPicture((dir.path() + "/none.png").c_str(), 0), -1);
  StopStderrCapture();
  EXPECT_EQ(LoadBytes("b.png", red), 1);
  EXPECT_EQ(LoadBytes("a.png", red), 2);  // loading a file again gives a new handle
}

TEST_F(KitTest, BadHandlesDrawNothing) {
  const int real = LoadBytes("real.png", png::SolidRgb(800, 600, kBack.r, kBack.g, kBack.b));
  ASSERT_EQ(ClearDrawTarget(), 0);
  ASSERT_EQ(DrawPicture(0, 0, real, 0), 0);
  const std::vector<uint32_t> before = ReadScreen();

  // -1 is the handle of a failed load, which has said its line already: quiet.
  StartStderrCapture();
  EXPECT_EQ(DrawPicture(0, 0, -1, 0), -1);
  EXPECT_EQ(DrawPicture(10, 10, -1, 1), -1);
  EXPECT_TRUE(StopStderrCapture().empty());

  // Unknown handles: one line the first time, none after (not one per frame).
  StartStderrCapture();
  for (int handle : {12345, real + 1, -7, 12345}) {
    SCOPED_TRACE(handle);
    EXPECT_EQ(DrawPicture(0, 0, handle, 0), -1);
  }
  const auto lines = StopStderrCapture();
  ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(lines);
  EXPECT_NE(lines[0].find("12345"), std::string::npos) << lines[0];

  EXPECT_TRUE(ReadScreen() == before) << "a bad handle changed the screen";
  ASSERT_EQ(FlipScreen(), 0);
}

// PNG colour types and bit depths: each picture is 2 x 2 and drawn with its
// alpha honoured over the background; every pixel is checked.
struct FormatCase {
  const char* name;
  uint8_t bitDepth;
  uint8_t colorType;
  std::vector<std::vector<uint8_t>> rows;
  std::vector<png::Chunk> extra;
  struct Expected {
    Rgb colour;
    int alpha;
  } pixels[4];  // (0,0), (1,0), (0,1), (1,1)
};

// A 16-bit sample whose 8-bit value is exact however it is reduced.
std::vector<uint8_t> Wide(std::initializer_list<uint8_t> samples) {
  std::vector<uint8_t> out;
  for (uint8_t s : samples) out.insert(out.end(), {s, s});
  return out;
}

const std::vector<uint8_t> kPalette = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30};

TEST_F(KitTest, PngColourTypesAndDepthsLoadWithTheirColours) {
  const FormatCase cases[] = {
      {"palette, 8 bits", 8, png::kPalette, {{0, 1}, {2, 3}}, {{"PLTE", kPalette}},
       {{{255, 0, 0}, 255}, {{0, 255, 0}, 255}, {{0, 0, 255}, 255}, {{10, 20, 30}, 255}}},
      {"palette, 2 bits", 2, png::kPalette, {{0x10}, {0xB0}}, {{"PLTE", kPalette}},
       {{{255, 0, 0}, 255}, {{0, 255, 0}, 255}, {{0, 0, 255}, 255}, {{10, 20, 30}, 255}}},
      {"palette with transparency", 8, png::kPalette, {{0, 1}, {2, 3}},
       {{"PLTE", kPalette}, {"tRNS", {255, 0, 128}}},
       {{{255, 0, 0}, 255}, {{0, 255, 0}, 0}, {{0, 0, 255}, 128}, {{10, 20, 30}, 255}}},
      {"grey, 8 bits", 8, png::kGrey, {{0, 255}, {100, 200}}, {},
       {{{0, 0, 0}, 255}, {{255, 255, 255}, 255}, {{100, 100, 100}, 255}, {{200, 200, 200}, 255}}},
      {"grey, 1 bit", 1, png::kGrey, {{0x40}, {0x80}}, {},
       {{{0, 0, 0}, 255}, {{255, 255, 255}, 255}, {{255, 255, 255}, 255}, {{0, 0, 0}, 255}}},
      {"grey, 16 bits", 16, png::kGrey, {Wide({0, 255}), Wide({100, 200})}, {},
       {{{0, 0, 0}, 255}, {{255, 255, 255}, 255}, {{100, 100, 100}, 255}, {{200, 200, 200}, 255}}},
      {"grey and alpha, 8 bits", 8, png::kGreyAlpha, {{200, 255, 50, 0}, {120, 128, 0, 255}}, {},
       {{{200, 200, 200}, 255}, {{50, 50, 50}, 0}, {{120, 120, 120}, 128}, {{0, 0, 0}, 255}}},
      {"RGB, 16 bits", 16, png::kRgb, {Wide({200, 100, 50, 1, 2, 3}), Wide({255, 255, 255, 0, 128, 0})},
       {},
       {{{200, 100, 50}, 255}, {{1, 2, 3}, 255}, {{255, 255, 255}, 255}, {{0, 128, 0}, 255}}},
      {"RGBA, 16 bits", 16, png::kRgba,
       {Wide({200, 100, 50, 255, 1, 2, 3, 0}), Wide({255, 255, 255, 128, 0, 128, 0, 64})}, {},
       {{{200, 100, 50}, 255}, {{1, 2, 3}, 0}, {{255, 255, 255}, 128}, {{0, 128, 0}, 64}}},
  };
  const int back = LoadBytes("back.png", png::SolidRgb(8, 8, kBack.r, kBack.g, kBack.b));
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int handle = LoadBytes("format.png", png::Encode(2, 2, c.bitDepth, c.colorType, c.rows, c.extra));
    ASSERT_GE(handle, 0);
    ASSERT_EQ(ClearDrawTarget(), 0);
    ASSERT_EQ(SetBlendMode(kBlendNone, 255), 0);
    ASSERT_EQ(DrawPicture(10, 10, back, 0), 0);
    ASSERT_EQ(DrawPicture(12, 12, handle, 1), 0);
    for (int i = 0; i < 4; ++i) {
      const auto& want = c.pixels[i];
      const double a = want.alpha / 255.0;
      auto mix = [a](int s, int d) { return static_cast<int>(std::lround(s * a + d * (1 - a))); };
      const Rgb expected{mix(want.colour.r, kBack.r), mix(want.colour.g, kBack.g),
                         mix(want.colour.b, kBack.b)};
      // SDL's software blender divides by 256 and truncates: a translucent
      // pixel may come out up to 2 below the exact blend.
      const int tolerance = want.alpha == 0 || want.alpha == 255 ? 1 : 2;
      EXPECT_TRUE(Near(PixelAt(12 + i % 2, 12 + i / 2), expected, tolerance)) << "pixel " << i;
    }
    // Its natural size: nothing drawn right of or below the 2 x 2 picture.
    EXPECT_TRUE(Near(PixelAt(14, 12), kBack));
    EXPECT_TRUE(Near(PixelAt(12, 14), kBack));
    ASSERT_EQ(FlipScreen(), 0);
  }
}

}  // namespace
