// Pictures and their refusals: files that cannot load say one line naming
// the path and why, in the same words on every backend; every PNG colour
// type and bit depth shows the colours written into it; the largest sizes;
// chunks the picture is not drawn from skipped unread; handles count up
// from zero, and bad handles draw nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "contract_test.h"
#include "kit.h"
#include "kit_test.h"
#include "picture_verdicts.h"
#include "png_forms.h"
#include "png_writer.h"

namespace {

constexpr Rgb kBack{40, 80, 160};

// Whether `line` holds one of the reasons, split by '|' (the system's own
// words differ from one platform to the next).
bool SaysOneOf(const std::string& line, const std::string& reasons) {
  for (size_t from = 0;;) {
    const size_t bar = reasons.find('|', from);
    if (line.find(reasons.substr(from, bar - from)) != std::string::npos) return true;
    if (bar == std::string::npos) return false;
    from = bar + 1;
  }
}

// Load failures: each returns -1, soon, and says one line: the path, then
// why. The kit's words, the same on every backend, but for a missing file,
// which the system words.
TEST_F(ContractTest, LoadFailuresReturnMinusOneWithALineNamingThePathAndWhy) {
  enum class At { File, Nothing, Directory };  // what the path holds
  using Bytes = std::vector<uint8_t>;
  const struct {
    const char* name;
    At at;
    Bytes bytes;
    const char* reasons;
  } cases[] = {
      {"missing file", At::Nothing, {}, "No such file or directory|cannot find the file|File not found"},
      {"directory at the path", At::Directory, {}, "not a regular file"},
      {"zero-byte file", At::File, {}, "the file is empty"},
      {"text file", At::File, Bytes{'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', '\n'},
       "not a PNG file"},
      {"signature only", At::File, Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0},
       "the PNG header is truncated or damaged"},
      {"truncated PNG", At::File, png::Truncated(png::SolidRgba(64, 64, 1, 2, 3, 4)),
       "the file ends too early"},
      {"a damaged image data chunk", At::File,
       png::WithBadChecksum(png::SolidRgb(4, 4, 1, 2, 3), "IDAT"),
       "the checksum of its IDAT chunk is wrong"},
      {"header claims 30000 x 30000", At::File, png::Encode(30000, 30000, 8, png::kRgba, {}),
       "its header claims 30000 x 30000 pixels (at most 16384 a side)"},
      {"one pixel wider than the largest side", At::File,
       png::Encode(16385, 1, 8, png::kRgba, {}), "its header claims 16385 x 1 pixels"},
      {"header claims 0 x 0", At::File, png::Encode(0, 0, 8, png::kRgba, {}),
       "its header claims 0 x 0 pixels (a picture has at least 1 a side)"},
      {"header claims 5 x 0", At::File, png::Encode(5, 0, 8, png::kRgba, {}),
       "its header claims 5 x 0 pixels (a picture has at least 1 a side)"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File("case" + std::to_string(n++) + ".png");
    if (c.at == At::File) dir.Write(std::filesystem::path(path).filename().string(), c.bytes);
    if (c.at == At::Directory) {
      ASSERT_TRUE(std::filesystem::create_directory(path));
    }

    StartStderrCapture();
    const auto start = std::chrono::steady_clock::now();
    const int handle = LoadPicture(path.c_str(), 0);
    const auto took = std::chrono::steady_clock::now() - start;
    const auto lines = StopStderrCapture();

    EXPECT_EQ(handle, -1);
    // The kit's own line and nothing else: the decoders return their errors
    // instead of printing them.
    ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(lines);
    EXPECT_EQ(lines[0].rfind("kit: cannot load picture '" + path + "': ", 0), 0u) << lines[0];
    EXPECT_TRUE(SaysOneOf(lines[0], c.reasons)) << lines[0];
    // Refused from the header, not after decoding gigabytes: an upper bound only.
    EXPECT_LT(took, std::chrono::seconds(3));
  }
}

// PNG colour types and bit depths: each picture is 2 x 2, drawn with its
// alpha honoured over the background, and drawn without it (its colours
// alone); every pixel is checked against the values written into the file.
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

TEST_F(ContractTest, PngColourTypesAndDepthsShowTheirColours) {
  const FormatCase cases[] = {
      {"palette, 8 bits",
       8,
       png::kPalette,
       {{0, 1}, {2, 3}},
       {{"PLTE", kPalette}},
       {{{255, 0, 0}, 255}, {{0, 255, 0}, 255}, {{0, 0, 255}, 255}, {{10, 20, 30}, 255}}},
      {"palette, 2 bits",
       2,
       png::kPalette,
       {{0x10}, {0xB0}},
       {{"PLTE", kPalette}},
       {{{255, 0, 0}, 255}, {{0, 255, 0}, 255}, {{0, 0, 255}, 255}, {{10, 20, 30}, 255}}},
      {"palette with transparency",
       8,
       png::kPalette,
       {{0, 1}, {2, 3}},
       {{"PLTE", kPalette}, {"tRNS", {255, 0, 128}}},
       {{{255, 0, 0}, 255}, {{0, 255, 0}, 0}, {{0, 0, 255}, 128}, {{10, 20, 30}, 255}}},
      {"grey, 8 bits",
       8,
       png::kGrey,
       {{0, 255}, {100, 200}},
       {},
       {{{0, 0, 0}, 255}, {{255, 255, 255}, 255}, {{100, 100, 100}, 255}, {{200, 200, 200}, 255}}},
      {"grey, 1 bit",
       1,
       png::kGrey,
       {{0x40}, {0x80}},
       {},
       {{{0, 0, 0}, 255}, {{255, 255, 255}, 255}, {{255, 255, 255}, 255}, {{0, 0, 0}, 255}}},
      {"grey, 16 bits",
       16,
       png::kGrey,
       {Wide({0, 255}), Wide({100, 200})},
       {},
       {{{0, 0, 0}, 255}, {{255, 255, 255}, 255}, {{100, 100, 100}, 255}, {{200, 200, 200}, 255}}},
      // 0x8000 is 128 whether the reduction rounds or shifts.
      {"grey, 16 bits, half",
       16,
       png::kGrey,
       {{0x80, 0x00, 0x80, 0x00}, {0x80, 0x00, 0x80, 0x00}},
       {},
       {{{128, 128, 128}, 255}, {{128, 128, 128}, 255}, {{128, 128, 128}, 255}, {{128, 128, 128}, 255}}},
      {"grey and alpha, 8 bits",
       8,
       png::kGreyAlpha,
       {{200, 255, 50, 0}, {120, 128, 0, 255}},
       {},
       {{{200, 200, 200}, 255}, {{50, 50, 50}, 0}, {{120, 120, 120}, 128}, {{0, 0, 0}, 255}}},
      {"RGB, 8 bits",
       8,
       png::kRgb,
       {{200, 100, 50, 1, 2, 3}, {255, 255, 255, 0, 128, 0}},
       {},
       {{{200, 100, 50}, 255}, {{1, 2, 3}, 255}, {{255, 255, 255}, 255}, {{0, 128, 0}, 255}}},
      {"RGB, 16 bits",
       16,
       png::kRgb,
       {Wide({200, 100, 50, 1, 2, 3}), Wide({255, 255, 255, 0, 128, 0})},
       {},
       {{{200, 100, 50}, 255}, {{1, 2, 3}, 255}, {{255, 255, 255}, 255}, {{0, 128, 0}, 255}}},
      // A colour key (tRNS) makes exactly the keyed colour transparent; a
      // colour one step away stays opaque.
      {"RGB with a colour key",
       8,
       png::kRgb,
       {{10, 20, 30, 200, 100, 50}, {10, 20, 30, 10, 20, 31}},
       {{"tRNS", {0, 10, 0, 20, 0, 30}}},
       {{{10, 20, 30}, 0}, {{200, 100, 50}, 255}, {{10, 20, 30}, 0}, {{10, 20, 31}, 255}}},
      {"grey with a colour key",
       8,
       png::kGrey,
       {{77, 78}, {0, 77}},
       {{"tRNS", {0, 77}}},
       {{{77, 77, 77}, 0}, {{78, 78, 78}, 255}, {{0, 0, 0}, 255}, {{77, 77, 77}, 0}}},
      // The key is compared at 16 bits: 0x4D00 is not the key 0x4D4D, though
      // both come out as 77 at 8 bits.
      {"grey, 16 bits, with a colour key",
       16,
       png::kGrey,
       {{0x4D, 0x4D, 0x4D, 0x00}, {0xFF, 0xFF, 0x4D, 0x4D}},
       {{"tRNS", {0x4D, 0x4D}}},
       {{{77, 77, 77}, 0}, {{77, 77, 77}, 255}, {{255, 255, 255}, 255}, {{77, 77, 77}, 0}}},
      {"RGBA, 8 bits",
       8,
       png::kRgba,
       {{200, 100, 50, 128, 1, 2, 3, 255}, {9, 9, 9, 0, 250, 240, 230, 1}},
       {},
       {{{200, 100, 50}, 128}, {{1, 2, 3}, 255}, {{9, 9, 9}, 0}, {{250, 240, 230}, 1}}},
      {"RGBA, 16 bits",
       16,
       png::kRgba,
       {Wide({200, 100, 50, 255, 1, 2, 3, 0}), Wide({255, 255, 255, 128, 0, 128, 0, 64})},
       {},
       {{{200, 100, 50}, 255}, {{1, 2, 3}, 0}, {{255, 255, 255}, 128}, {{0, 128, 0}, 64}}},
  };
  const int back = LoadBytes("back.png", png::SolidRgb(8, 8, kBack.r, kBack.g, kBack.b));
  int n = 0;
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int handle = LoadBytes("format" + std::to_string(n++) + ".png",
                                 png::Encode(2, 2, c.bitDepth, c.colorType, c.rows, c.extra));
    ASSERT_GE(handle, 0);
    ASSERT_EQ(ClearDrawTarget(), 0);
    ASSERT_EQ(SetBlendMode(kBlendNone, 255), 0);
    ASSERT_EQ(DrawPicture(10, 10, back, 0), 0);
    ASSERT_EQ(DrawPicture(12, 12, handle, 1), 0);
    ASSERT_EQ(DrawPicture(20, 20, handle, 0), 0);
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(testing::Message() << "pixel " << i);
      const auto& want = c.pixels[i];
      const double a = want.alpha / 255.0;
      auto mix = [a](int s, int d) { return static_cast<int>(std::lround(s * a + d * (1 - a))); };
      const Rgb expected{mix(want.colour.r, kBack.r), mix(want.colour.g, kBack.g),
                         mix(want.colour.b, kBack.b)};
      // Blended once and rounded: 1 for the 16-bit colour values' rounding,
      // 1 more for a translucent pixel.
      const int tolerance = want.alpha == 0 || want.alpha == 255 ? 1 : 2;
      EXPECT_TRUE(Near(PixelAt(12 + i % 2, 12 + i / 2), expected, tolerance)) << "with alpha";
      EXPECT_TRUE(Near(PixelAt(20 + i % 2, 20 + i / 2), want.colour)) << "without alpha";
    }
    // Its natural size: nothing drawn right of or below the 2 x 2 picture.
    EXPECT_TRUE(Near(PixelAt(14, 12), kBack));
    EXPECT_TRUE(Near(PixelAt(12, 14), kBack));
    EXPECT_TRUE(Near(PixelAt(22, 20), Rgb{}));
    EXPECT_TRUE(Near(PixelAt(20, 22), Rgb{}));
    ASSERT_EQ(FlipScreen(), 0);
  }
}

// The largest pictures: a side of up to 16384 pixels and an area of up to
// 12288 x 12288. Refusals come from the header, so a header with no pixels
// behind it is enough to show them; the accepted extremes are decoded.
constexpr const char* kPixelBudget = "150994944";  // 12288 x 12288

TEST_F(ContractTest, TheLargestSidesLoadAndDraw) {
  const struct { int width, height; } cases[] = {{16384, 1}, {1, 16384}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    const int handle = LoadBytes("long.png", png::SolidRgb(c.width, c.height, 250, 20, 90));
    ASSERT_GE(handle, 0);
    ASSERT_EQ(ClearDrawTarget(), 0);
    ASSERT_EQ(DrawPicture(0, 0, handle, 0), 0);
    EXPECT_TRUE(Near(PixelAt(0, 0), {250, 20, 90}));
    // Clipped by the screen: the far end of the picture's long side.
    EXPECT_TRUE(Near(PixelAt(c.width > 1 ? 799 : 0, c.height > 1 ? 599 : 0), {250, 20, 90}));
    EXPECT_TRUE(Near(PixelAt(1, 1), {0, 0, 0}));
    ASSERT_EQ(FlipScreen(), 0);
  }
}

TEST_F(ContractTest, PicturesOverTheSideOrAreaLimitAreRefusedFromTheHeader) {
  const struct {
    uint32_t width, height;
    const char* limit;  // the limit the line must quote
  } cases[] = {
      {16385, 1, "16384"},          {1, 16385, "16384"},
      {12289, 12288, kPixelBudget},  // one column over the area limit
      {12288, 12289, kPixelBudget},  // one row over
      {16384, 16384, kPixelBudget},  // both sides allowed, the area not
  };
  for (const auto& c : cases) {
    const std::string size = std::to_string(c.width) + " x " + std::to_string(c.height);
    SCOPED_TRACE(size);
    const std::string path = dir.Write("big.png", png::HeaderOnly(c.width, c.height));
    StartStderrCapture();
    EXPECT_EQ(LoadPicture(path.c_str(), 0), -1);
    const auto lines = StopStderrCapture();
    ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(lines);
    EXPECT_NE(lines[0].find(path), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(size), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(std::string("at most ") + c.limit), std::string::npos) << lines[0];
  }
}

TEST_F(ContractTest, APictureOfExactlyTheLargestAreaPassesTheHeaderCheck) {
  // No pixels follow the header: the load fails, but in decoding, not for
  // its size.
  const std::string path = dir.Write("budget.png", png::HeaderOnly(12288, 12288));
  StartStderrCapture();
  EXPECT_EQ(LoadPicture(path.c_str(), 0), -1);
  const auto lines = StopStderrCapture();
  ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(lines);
  EXPECT_NE(lines[0].find(path), std::string::npos) << lines[0];
  EXPECT_EQ(lines[0].find("at most"), std::string::npos) << lines[0];
}

// Ancillary chunks other than tRNS carry nothing the kit draws: they are
// skipped unread, whatever their size, number or damage, and the picture
// loads with its colours and no line. Damage to what the image needs (its
// palette here) refuses it, with the true reason.
TEST_F(ContractTest, AncillaryChunksAreSkippedUnread) {
  auto zText = [](size_t bytes) {
    const std::vector<uint8_t> plain(bytes, 'z');
    std::vector<uint8_t> data = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0};  // method: deflate
    const std::vector<uint8_t> packed = png::Deflate(plain);
    data.insert(data.end(), packed.begin(), packed.end());
    return png::Chunk{"zTXt", data};
  };
  std::vector<png::Chunk> manyTexts;
  for (int i = 0; i < 1001; ++i) manyTexts.push_back(png::TextChunk(2));
  std::vector<png::Chunk> emptyOnes;
  for (const char* type : {"tEXt", "zTXt", "iTXt", "iCCP", "gAMA", "cHRM", "sRGB", "pHYs"}) {
    emptyOnes.push_back(png::Chunk{type, {}});
  }
  const std::vector<std::vector<uint8_t>> rows = {{200, 100, 50}};
  // A palette picture whose palette is damaged (its checksum no longer
  // matches): the colours themselves are gone.
  const std::vector<uint8_t> damagedPalette = png::WithBadChecksum(
      png::Encode(1, 1, 8, png::kPalette, {{0}}, {{"PLTE", {200, 100, 50}}}), "PLTE");
  const struct {
    const char* name;
    std::vector<png::Chunk> chunks;
  } cases[] = {
      {"text of 1 MiB", {png::TextChunk(size_t{1} << 20)}},
      {"unknown chunk of 24 MiB", {{"abCd", std::vector<uint8_t>(size_t{24} << 20, 'y')}}},
      {"text of 9 MiB", {png::TextChunk(size_t{9} << 20)}},
      {"compressed text inflating to 64 MiB", {zText(size_t{64} << 20)}},
      {"1001 small texts", manyTexts},
      {"empty text, profile, gamma and other ancillary chunks", emptyOnes},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path =
        dir.Write("chunk.png", png::Encode(1, 1, 8, png::kRgb, rows, c.chunks));
    StartStderrCapture();
    const int handle = LoadPicture(path.c_str(), 0);
    const auto lines = StopStderrCapture();
    ASSERT_GE(handle, 0) << testing::PrintToString(lines);
    EXPECT_TRUE(lines.empty()) << testing::PrintToString(lines);
    ASSERT_EQ(ClearDrawTarget(), 0);
    ASSERT_EQ(DrawPicture(3, 3, handle, 0), 0);
    EXPECT_TRUE(Near(PixelAt(3, 3), {200, 100, 50}));
    ASSERT_EQ(FlipScreen(), 0);
  }
  // Damage to what the image needs still refuses it, with the true reason.
  StartStderrCapture();
  const std::string path = dir.Write("palette.png", damagedPalette);
  EXPECT_EQ(LoadPicture(path.c_str(), 0), -1);
  const auto lines = StopStderrCapture();
  ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(lines);
  EXPECT_NE(lines[0].find(path), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("the checksum of its PLTE chunk is wrong"), std::string::npos)
      << lines[0];
}

// A translucent picture drawn without its alpha at part opacity shows its
// colours alone. The compositor ignores the alpha itself: nothing is read
// from the file again, so a file gone since the load changes nothing and
// nothing is said.
TEST_F(ContractTest, ColoursWithoutAlphaNeedNoSecondDecode) {
  const std::vector<std::vector<uint8_t>> rows = {{200, 100, 50, 0, 200, 100, 50, 255}};
  const int kept = LoadBytes("kept.png", png::Encode(2, 1, 8, png::kRgba, rows));
  const int gone = LoadBytes("gone.png", png::Encode(2, 1, 8, png::kRgba, rows));
  ASSERT_EQ(std::remove(dir.File("gone.png").c_str()), 0);
  const Rgb half{100, 50, 25};  // 200, 100, 50 at 128 over black
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame);
    StartStderrCapture();
    ASSERT_EQ(ClearDrawTarget(), 0);
    ASSERT_EQ(SetBlendMode(kBlendAlpha, 128), 0);
    ASSERT_EQ(DrawPicture(0, 0, kept, 0), 0);
    ASSERT_EQ(DrawPicture(0, 1, gone, 0), 0);
    EXPECT_TRUE(Near(PixelAt(0, 0), half, 2));  // alpha 0 ignored
    EXPECT_TRUE(Near(PixelAt(0, 1), half, 2));  // the file is not needed
    EXPECT_TRUE(Near(PixelAt(1, 1), half, 2));
    ASSERT_EQ(SetBlendMode(kBlendNone, 0), 0);
    ASSERT_EQ(FlipScreen(), 0);
    EXPECT_TRUE(StopStderrCapture().empty());
  }
}

// The same damaged or hostile file gets the same verdict and the same
// words on every backend: a picture that loads draws its colour, one
// refused says one line naming the path and the reason.
TEST_F(ContractTest, DamagedPicturesGetTheSameVerdictEverywhere) {
  int n = 0;
  for (const PictureVerdict& c : PictureVerdicts()) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.Write("verdict" + std::to_string(n++) + ".png", c.bytes);
    StartStderrCapture();
    const int handle = LoadPicture(path.c_str(), 0);
    const auto lines = StopStderrCapture();
    if (c.reason.empty()) {
      ASSERT_GE(handle, 0) << testing::PrintToString(lines);
      EXPECT_TRUE(lines.empty()) << testing::PrintToString(lines);
      ASSERT_EQ(ClearDrawTarget(), 0);
      ASSERT_EQ(DrawPicture(0, 0, handle, 1), 0);
      EXPECT_TRUE(Near(PixelAt(63, 63), Rgb{10, 20, 30}));
      ASSERT_EQ(FlipScreen(), 0);
      continue;
    }
    EXPECT_EQ(handle, -1);
    ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(lines);
    EXPECT_EQ(lines[0].rfind("kit: cannot load picture '" + path + "': " + c.reason, 0), 0u)
        << lines[0];
  }
}

TEST_F(ContractTest, NoPathOrEmptyPathIsRefused) {
  for (const char* path : {static_cast<const char*>(nullptr), ""}) {
    StartStderrCapture();
    EXPECT_EQ(LoadPicture(path, 0), -1);
    EXPECT_EQ(StopStderrCapture().size(), 1u);
  }
}

TEST_F(ContractTest, HandlesCountUpFromZeroAndFailuresTakeNone) {
  const std::vector<uint8_t> red = png::SolidRgb(4, 4, 255, 0, 0);
  EXPECT_EQ(LoadBytes("a.png", red), 0);
  StartStderrCapture();
  EXPECT_EQ(LoadPicture(dir.File("none.png").c_str(), 0), -1);
  StopStderrCapture();
  EXPECT_EQ(LoadBytes("b.png", red), 1);
  EXPECT_EQ(LoadBytes("a.png", red), 2);  // loading a file again gives a new handle
}

TEST_F(ContractTest, BadHandlesDrawNothing) {
  const int real = LoadBytes("real.png", png::SolidRgb(800, 600, 40, 80, 160));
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

}  // namespace
