// Pictures and their refusals: damaged and hostile files get the same
// verdict and words on every backend, handles count up from zero, and bad
// handles draw nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "contract_test.h"
#include "kit.h"
#include "kit_test.h"
#include "picture_verdicts.h"
#include "png_writer.h"

namespace {

// The back screen, 0xAARRGGBB, row by row.
std::vector<uint32_t> ReadScreen() {
  std::vector<uint32_t> pixels(800 * 600);
  EXPECT_EQ(KitReadPixels(0, 0, 800, 600, pixels.data()), 0);
  return pixels;
}

uint32_t PixelAt(int x, int y) {
  uint32_t pixel = 0;
  EXPECT_EQ(KitReadPixels(x, y, 1, 1, &pixel), 0);
  return pixel & 0xFFFFFF;
}

// Each channel within 1 of the expected one (16-bit colour rounds).
testing::AssertionResult NearRgb(uint32_t got, uint32_t want) {
  for (int shift : {0, 8, 16}) {
    if (std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > 1) {
      return testing::AssertionFailure() << std::hex << "got " << got << ", expected " << want;
    }
  }
  return testing::AssertionSuccess();
}

// Standard error written while capturing, split into lines.
std::vector<std::string> Lines(const std::string& said) {
  std::istringstream in(said);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The same damaged or hostile file gets the same verdict and the same
// words on every backend: a picture that loads draws its colour, one
// refused says one line naming the path and the reason.
TEST_F(ContractTest, DamagedPicturesGetTheSameVerdictEverywhere) {
  int n = 0;
  for (const PictureVerdict& c : PictureVerdicts()) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.Write("verdict" + std::to_string(n++) + ".png", c.bytes);
    testing::internal::CaptureStderr();
    const int handle = LoadPicture(path.c_str(), 0);
    const auto lines = Lines(testing::internal::GetCapturedStderr());
    if (!c.reason) {
      ASSERT_GE(handle, 0) << testing::PrintToString(lines);
      EXPECT_TRUE(lines.empty()) << testing::PrintToString(lines);
      ASSERT_EQ(ClearDrawTarget(), 0);
      ASSERT_EQ(DrawPicture(0, 0, handle, 1), 0);
      EXPECT_TRUE(NearRgb(PixelAt(63, 63), 0x0A141E));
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
    testing::internal::CaptureStderr();
    EXPECT_EQ(LoadPicture(path, 0), -1);
    EXPECT_EQ(Lines(testing::internal::GetCapturedStderr()).size(), 1u);
  }
}

TEST_F(ContractTest, HandlesCountUpFromZeroAndFailuresTakeNone) {
  const std::vector<uint8_t> red = png::SolidRgb(4, 4, 255, 0, 0);
  EXPECT_EQ(LoadBytes("a.png", red), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(LoadPicture(dir.File("none.png").c_str(), 0), -1);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(LoadBytes("b.png", red), 1);
  EXPECT_EQ(LoadBytes("a.png", red), 2);  // loading a file again gives a new handle
}

TEST_F(ContractTest, BadHandlesDrawNothing) {
  const int real = LoadBytes("real.png", png::SolidRgb(800, 600, 40, 80, 160));
  ASSERT_EQ(ClearDrawTarget(), 0);
  ASSERT_EQ(DrawPicture(0, 0, real, 0), 0);
  const std::vector<uint32_t> before = ReadScreen();

  // -1 is the handle of a failed load, which has said its line already: quiet.
  testing::internal::CaptureStderr();
  EXPECT_EQ(DrawPicture(0, 0, -1, 0), -1);
  EXPECT_EQ(DrawPicture(10, 10, -1, 1), -1);
  EXPECT_TRUE(Lines(testing::internal::GetCapturedStderr()).empty());

  // Unknown handles: one line the first time, none after (not one per frame).
  testing::internal::CaptureStderr();
  for (int handle : {12345, real + 1, -7, 12345}) {
    SCOPED_TRACE(handle);
    EXPECT_EQ(DrawPicture(0, 0, handle, 0), -1);
  }
  const auto lines = Lines(testing::internal::GetCapturedStderr());
  ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(lines);
  EXPECT_NE(lines[0].find("12345"), std::string::npos) << lines[0];

  EXPECT_TRUE(ReadScreen() == before) << "a bad handle changed the screen";
  ASSERT_EQ(FlipScreen(), 0);
}

}  // namespace
