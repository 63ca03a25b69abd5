/*
 * Reads back the headless kit's window pixels, and runs ProcessMessage while the window is
 * unfocused, with a second thread making the test's calls and then giving the focus back.
 */
#include "window.h"

#include <chrono>
#include <thread>
#include <vector>

#include "kit.h"

Rgb WindowPixel(int x, int y) {
  int width = 0, height = 0;
  // A null buffer asks the kit for the size only, so the position can be checked before any buffer
  // is allocated.
  if (TestHeadlessReadWindow(nullptr, &width, &height) != 0) {
    ADD_FAILURE() << "the kit has no window";
    return Rgb{};
  }
  if (x < 0 || y < 0 || x >= width || y >= height) {
    ADD_FAILURE() << "(" << x << ", " << y << ") is outside the window";
    return Rgb{};
  }
  std::vector<uint32_t> pixels(size_t(width) * size_t(height));
  EXPECT_EQ(TestHeadlessReadWindow(pixels.data(), &width, &height), 0);
  // Pixels are row-major: (3, 2) in an 800-wide window is index 2 * 800 + 3 = 1603.
  return Channels(pixels[size_t(y) * size_t(width) + size_t(x)]);
}

int PausedWhile(const std::function<void()>& meanwhile, int backMs) {
  TestHeadlessFocus(false);
  std::thread sender([&meanwhile, backMs] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    meanwhile();
    std::this_thread::sleep_for(std::chrono::milliseconds(backMs));
    TestHeadlessFocus(true);
  });
  // Waits while the focus is away; the join comes before returning because `meanwhile` is captured
  // by reference.
  const int result = ProcessMessage();
  sender.join();
  return result;
}
