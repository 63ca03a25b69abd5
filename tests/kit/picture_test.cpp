// Pictures on the SDL kit: files that can't be loaded, the PNG colour types
// and bit depths that must load and show the right colours, the largest
// sizes, chunks skipped unread, FIFOs and unreadable files. The shared
// verdicts on damaged files, handles and bad handles are in the
// kit-contract suite (tests/contract).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>

#include "kit.h"
#include "png_forms.h"
#include "sdl/kit_sdl.h"
#include "support.h"

namespace {

using Picture = std::vector<uint8_t>;

constexpr Rgb kBack{40, 80, 160};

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
      {"truncated PNG", At::File, png::Truncated(png::SolidRgba(64, 64, 1, 2, 3, 4))},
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
    // The kit's own line, and nothing else: the PNG decoder returns its
    // errors instead of printing them.
    std::vector<std::string> kitLines;
    for (const std::string& line : lines) {
      if (line.rfind("kit: ", 0) == 0) kitLines.push_back(line);
    }
    ASSERT_EQ(kitLines.size(), 1u) << testing::PrintToString(lines);
    EXPECT_EQ(lines.size(), 1u) << testing::PrintToString(lines);
    EXPECT_NE(kitLines[0].find(path), std::string::npos) << kitLines[0];
    // Refused from the header, not after decoding gigabytes: an upper bound only.
    EXPECT_LT(took, std::chrono::seconds(3));
  }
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
      {"grey and alpha, 8 bits",
       8,
       png::kGreyAlpha,
       {{200, 255, 50, 0}, {120, 128, 0, 255}},
       {},
       {{{200, 200, 200}, 255}, {{50, 50, 50}, 0}, {{120, 120, 120}, 128}, {{0, 0, 0}, 255}}},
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
      {"RGBA, 16 bits",
       16,
       png::kRgba,
       {Wide({200, 100, 50, 255, 1, 2, 3, 0}), Wide({255, 255, 255, 128, 0, 128, 0, 64})},
       {},
       {{{200, 100, 50}, 255}, {{1, 2, 3}, 0}, {{255, 255, 255}, 128}, {{0, 128, 0}, 64}}},
  };
  const int back = LoadBytes("back.png", png::SolidRgb(8, 8, kBack.r, kBack.g, kBack.b));
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int handle =
        LoadBytes("format.png", png::Encode(2, 2, c.bitDepth, c.colorType, c.rows, c.extra));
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

// The largest pictures: a side of up to 16384 pixels and an area of up to
// 12288 x 12288. Refusals come from the header, so a header with no pixels
// behind it is enough to show them; the accepted extremes are decoded.
constexpr const char* kPixelBudget = "150994944";  // 12288 x 12288

TEST_F(KitTest, TheLargestSidesLoadAndDraw) {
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

TEST_F(KitTest, PicturesOverTheSideOrAreaLimitAreRefusedFromTheHeader) {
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

TEST_F(KitTest, APictureOfExactlyTheLargestAreaPassesTheHeaderCheck) {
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
// transparency here) refuses it, with libspng's reason.
TEST_F(KitTest, AncillaryChunksAreSkippedUnread) {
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
  EXPECT_NE(lines[0].find("checksum"), std::string::npos) << lines[0];
}

// A path whose file is swapped for a FIFO and back, again and again, while
// pictures load from it: a load never blocks on the FIFO (it fails or
// loads), whichever the path names when it is opened. Runs in a child that
// an alarm ends should a load block.
int LoadWhileSwappedWithAFifo(const std::string& folder) {
  const std::string picture = folder + "/pic.png", other = folder + "/other";
  if (mkfifo(other.c_str(), 0600) != 0) return 2;
  SetScreenMode(800, 600, 16, 60);
  if (InitKit() != 0) return 3;
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    while (!stop) {
      syscall(SYS_renameat2, AT_FDCWD, picture.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE);
    }
  });
  alarm(20);
  for (int i = 0; i < 300; ++i) LoadPicture(picture.c_str(), 0);
  alarm(0);
  stop = true;
  swapper.join();
  EndKit();
  return 0;
}

TEST_F(KitTest, APictureSwappedForAFifoNeverBlocksTheLoad) {
  dir.Write("pic.png", png::SolidRgb(4, 4, 1, 2, 3));
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EndKit();  // the child starts its own
  EXPECT_EXIT(std::_Exit(LoadWhileSwappedWithAFifo(dir.path())), testing::ExitedWithCode(0), "");
  SetScreenMode(800, 600, 16, 60);
  ASSERT_EQ(InitKit(), 0);
  KitSetPacing(false);
}

// A file the user may not read says so in the C library's words. Root reads
// any file, so as root the load runs in a child process that has given up
// root first.
TEST_F(KitTest, AnUnreadablePictureSaysPermissionDenied) {
  const std::string path = dir.Write("locked.png", png::SolidRgb(4, 4, 1, 2, 3));
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);  // the folder may be entered, the file not read
  ASSERT_EQ(chmod(path.c_str(), 0), 0);
  StartStderrCapture();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    constexpr uid_t kNobody = 65534;
    if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(2);
    _exit(LoadPicture(path.c_str(), 0) == -1 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  const auto lines = StopStderrCapture();
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_NE(WEXITSTATUS(status), 2) << "cannot give up root";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the load succeeded";
  ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(lines);
  EXPECT_NE(lines[0].find(path), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("Permission denied"), std::string::npos) << lines[0];
}

// A translucent picture drawn without its alpha at part opacity shows its
// colours alone. The compositor ignores the alpha itself: nothing is read
// from the file again, so a file gone since the load changes nothing and
// nothing is said.
TEST_F(KitTest, ColoursWithoutAlphaNeedNoSecondDecode) {
  const std::vector<std::vector<uint8_t>> rows = {{200, 100, 50, 0, 200, 100, 50, 255}};
  const int kept = LoadBytes("kept.png", png::Encode(2, 1, 8, png::kRgba, rows));
  const int gone = LoadBytes("gone.png", png::Encode(2, 1, 8, png::kRgba, rows));
  ASSERT_EQ(std::remove((dir.path() + "/gone.png").c_str()), 0);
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

}  // namespace
