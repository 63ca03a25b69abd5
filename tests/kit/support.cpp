#include "support.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "kit.h"
#include "sdl/kit_sdl.h"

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

void KitTest::SetUp() {
  ASSERT_EQ(SetScreenMode(800, 600, 16, 60), 0);
  ASSERT_EQ(InitKit(), 0) << "run with SDL_VIDEODRIVER=dummy";
  KitSetPacing(false);
}

void KitTest::TearDown() { EndKit(); }

int KitTest::LoadBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
  const int handle = LoadPicture(dir.Write(name, bytes).c_str(), 0);
  EXPECT_GE(handle, 0) << name;
  return handle;
}

void StartStderrCapture() { testing::internal::CaptureStderr(); }

std::vector<std::string> StopStderrCapture() {
  std::fflush(stderr);
  std::istringstream in(testing::internal::GetCapturedStderr());
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

SDL_Window* KitWindow() {
  // Window ids count up across SDL restarts; the kit has one window at a time.
  for (Uint32 id = 1; id < 10000; ++id) {
    if (SDL_Window* window = SDL_GetWindowFromID(id)) return window;
  }
  return nullptr;
}

void PushWindowEvent(int windowEvent) {
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.event = static_cast<Uint8>(windowEvent);
  event.window.windowID = SDL_GetWindowID(KitWindow());
  ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}
