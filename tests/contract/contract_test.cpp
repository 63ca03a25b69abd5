#include "contract_test.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "kit.h"
#include "kit_test.h"

namespace {

void StartKit() {
  ASSERT_EQ(ChangeWindowMode(1), 0);
  ASSERT_EQ(SetScreenMode(800, 600, 16, 60), 0);
  ASSERT_EQ(InitKit(), 0);
  KitSetPacing(false);
  ASSERT_EQ(SetDrawTarget(kBackScreen), 0);
}

}  // namespace

void ContractTest::SetUp() {
  ASSERT_FALSE(dir.path().empty());
  StartKit();
}

void ContractTest::TearDown() { EndKit(); }

int ContractTest::LoadBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
  const int handle = LoadPicture(dir.Write(name, bytes).c_str(), 0);
  EXPECT_GE(handle, 0) << name;
  return handle;
}

void RestartKit() {
  ASSERT_EQ(EndKit(), 0);
  StartKit();
}

std::vector<int> KeysDown() {
  std::vector<int> down;
  for (int code = 0; code < 256; ++code) {
    if (IsKeyDown(code)) down.push_back(code);
  }
  return down;
}

testing::AssertionResult Near(Rgb actual, Rgb expected, int tolerance) {
  if (std::abs(actual.r - expected.r) <= tolerance && std::abs(actual.g - expected.g) <= tolerance &&
      std::abs(actual.b - expected.b) <= tolerance) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << "got " << ToString(actual) << ", expected "
                                     << ToString(expected) << " (+-" << tolerance << ")";
}

std::string ToString(Rgb c) {
  std::ostringstream out;
  out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
  return out.str();
}

Rgb PixelAt(int x, int y) {
  uint32_t pixel = 0;
  EXPECT_EQ(KitReadPixels(x, y, 1, 1, &pixel), 0);
  return Channels(pixel);
}

std::vector<uint32_t> ReadScreen() {
  std::vector<uint32_t> pixels(800 * 600);
  EXPECT_EQ(KitReadPixels(0, 0, 800, 600, pixels.data()), 0);
  return pixels;
}

void StartStderrCapture() { testing::internal::CaptureStderr(); }

std::vector<std::string> StopStderrCapture() {
  std::fflush(stderr);
  std::istringstream in(testing::internal::GetCapturedStderr());
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}
