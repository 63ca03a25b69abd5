// A steady frame allocates nothing on Windows either: the program's frame
// (clear, background, two boxes, two labels, flip) drawn again and again
// makes no call to the C library's allocator, from the kit or from the C++
// library linked into it. The test binary is linked with the allocator's
// entry points wrapped (-Wl,--wrap), so every call from code linked into it
// is counted.
#include <gtest/gtest.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kit.h"
#include "png_writer.h"
#include "win32/kit_win32.h"

extern "C" {
void* __real_malloc(size_t size);
void* __real_calloc(size_t count, size_t size);
void* __real_realloc(void* block, size_t size);

std::atomic<long> allocatorCalls{0};

void* __wrap_malloc(size_t size) {
  allocatorCalls.fetch_add(1, std::memory_order_relaxed);
  return __real_malloc(size);
}
void* __wrap_calloc(size_t count, size_t size) {
  allocatorCalls.fetch_add(1, std::memory_order_relaxed);
  return __real_calloc(count, size);
}
void* __wrap_realloc(void* block, size_t size) {
  allocatorCalls.fetch_add(1, std::memory_order_relaxed);
  return __real_realloc(block, size);
}
}

namespace {

namespace fs = std::filesystem;

std::string WritePicture(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return path.string();
}

// The programs' frame: what both draw once the scene is steady, the labels
// in code page 932 (選択肢1, 選択肢2).
void DrawFrame(int back, int box, int white) {
  ClearDrawTarget();
  SetBlendMode(kBlendNone, 0);
  DrawPicture(0, 0, back, 0);
  SetBlendMode(kBlendAlpha, 128);
  DrawPicture(50, 200, box, 1);
  DrawString(70, 220, "\x91\x49\x91\xF0\x8E\x88" "1", white, 0);
  DrawPicture(50, 250, box, 1);
  DrawString(70, 270, "\x91\x49\x91\xF0\x8E\x88" "2", white, 0);
  SetBlendMode(kBlendNone, 0);
  FlipScreen();
}

TEST(WindowsKitSteadyFrame, AllocatesNothing) {
  const fs::path dir =
      fs::temp_directory_path() / ("kit_win32_steady_" + std::to_string(GetCurrentProcessId()));
  fs::create_directories(dir);
  ChangeWindowMode(1);
  SetScreenMode(800, 600, 16, 60);
  ASSERT_EQ(InitKit(), 0);
  TestSetPacing(false);
  SetDrawTarget(kBackScreen);
  const int back = LoadPicture(
      WritePicture(dir / "back.png", png::SolidRgb(800, 600, 20, 30, 60)).c_str(), 0);
  const int box = LoadPicture(
      WritePicture(dir / "box.png", png::SolidRgba(700, 45, 40, 60, 200, 200)).c_str(), 0);
  ASSERT_GE(back, 0);
  ASSERT_GE(box, 0);
  // The count sees the kit's own calls: loading made some.
  EXPECT_GT(allocatorCalls.load(), 0);
  const int white = MakeColor(255, 255, 255);
  // The first frames rasterise the labels and are sent whole.
  for (int i = 0; i < 3; ++i) {
    ProcessMessage();
    DrawFrame(back, box, white);
  }
  const long presentsBefore = TestPresentCount();
  const long before = allocatorCalls.load();
  for (int i = 0; i < 120; ++i) {
    ProcessMessage();
    DrawFrame(back, box, white);
  }
  const long during = allocatorCalls.load() - before;
  EXPECT_EQ(during, 0) << "allocator calls in 120 steady frames";
  // The steady frames were really steady: nothing sent again.
  EXPECT_EQ(TestPresentCount(), presentsBefore);
  EndKit();
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}

}  // namespace
