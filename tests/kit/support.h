// Helpers shared by the kit tests: the per-test kit fixture, fixture files
// made at run time (PNG bytes built by hand), pixel read-back and the
// capture of standard error.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// A colour as read back: 8-bit channels.
struct Rgb {
  int r = 0;
  int g = 0;
  int b = 0;
};

// Each channel within `tolerance` of the expected one.
testing::AssertionResult Near(Rgb actual, Rgb expected, int tolerance = 1);
std::string ToString(Rgb c);

// One back-screen pixel (draws what was recorded since the last flip).
Rgb PixelAt(int x, int y);
// The whole 800 x 600 back screen, 0xAARRGGBB, row by row.
std::vector<uint32_t> ReadScreen();
inline Rgb Channels(uint32_t argb) {
  return Rgb{static_cast<int>((argb >> 16) & 0xFF), static_cast<int>((argb >> 8) & 0xFF),
             static_cast<int>(argb & 0xFF)};
}

// PNG files built byte by byte, so that every colour type and bit depth can
// be made without an encoder. Rows are given without their filter byte;
// image data is stored uncompressed in a zlib stream.
namespace png {
constexpr uint8_t kGrey = 0, kRgb = 2, kPalette = 3, kGreyAlpha = 4, kRgba = 6;

struct Chunk {
  std::string type;  // four letters
  std::vector<uint8_t> data;
};

// The 8-byte signature, IHDR, the extra chunks (PLTE, tRNS...), IDAT, IEND.
std::vector<uint8_t> Encode(uint32_t width, uint32_t height, uint8_t bitDepth, uint8_t colorType,
                            const std::vector<std::vector<uint8_t>>& rows,
                            const std::vector<Chunk>& extra = {});
// A picture of one colour, 8 bits per channel with alpha.
std::vector<uint8_t> SolidRgba(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
// A picture of one colour, 8 bits per channel, no alpha.
std::vector<uint8_t> SolidRgb(int width, int height, uint8_t r, uint8_t g, uint8_t b);
}  // namespace png

// A directory of its own for each test's fixture files, removed afterwards.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // Writes the bytes to a file in the directory and returns its path.
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const;
  std::string Write(const std::string& name, const std::string& text) const;

 private:
  std::string path_;
};

// Runs the test with the kit initialised for an 800 x 600 screen at 16 bits
// and pacing off, and ends the kit afterwards.
class KitTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Loads a picture from bytes written to the temp dir; fails the test on -1.
  int LoadBytes(const std::string& name, const std::vector<uint8_t>& bytes);

  TempDir dir;
};

// Standard error written while capturing, split into lines.
void StartStderrCapture();
std::vector<std::string> StopStderrCapture();

// The kit's window: the only window there is.
struct SDL_Window;
SDL_Window* KitWindow();
// Queues a window event (an SDL_WindowEventID) for the kit's window, as the
// display would send it; ProcessMessage handles it.
void PushWindowEvent(int windowEvent);
