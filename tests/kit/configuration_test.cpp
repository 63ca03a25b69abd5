// The configuration made before InitKit: the screen mode, window or full
// screen, both refused once the kit runs; and the window's title.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "kit.h"
#include "sdl/kit_sdl.h"
#include "support.h"

namespace {

TEST_F(KitTest, ConfigurationAfterInitKitIsRefused) {
  StartStderrCapture();
  EXPECT_EQ(InitKit(), -1);
  EXPECT_EQ(SetScreenMode(640, 480, 16, 60), -1);
  EXPECT_EQ(ChangeWindowMode(1), -1);
  EXPECT_EQ(StopStderrCapture().size(), 3u);
  int w = 0, h = 0;
  SDL_GetWindowSize(KitWindow(), &w, &h);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
}

TEST(Configuration, UnsupportedScreenModesAreRefused) {
  const struct {
    int width, height, bits;
  } cases[] = {{0, 600, 16}, {800, -1, 16}, {800, 600, 24}, {800, 600, 8}, {20000, 600, 16}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " at " << c.bits);
    StartStderrCapture();
    EXPECT_EQ(SetScreenMode(c.width, c.height, c.bits, 60), -1);
    EXPECT_EQ(StopStderrCapture().size(), 1u);
  }
  // The refused modes changed nothing: the kit starts at the last good one.
  ASSERT_EQ(SetScreenMode(800, 600, 16, 60), 0);
  ASSERT_EQ(InitKit(), 0);
  int w = 0, h = 0;
  SDL_GetWindowSize(KitWindow(), &w, &h);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
  EXPECT_EQ(MakeColor(255, 255, 255), 0xFFFF);
  EXPECT_EQ(EndKit(), 0);
}

// ChangeWindowMode before InitKit: 1 (any non-zero) a window, 0 full
// screen. The window is never resizable (a window manager floats it at its
// size) and opens centred on the display (the dummy display is 1024 x 768).
TEST(WindowMode, WindowOrFullScreenAsAskedBeforeInitKit) {
  const struct {
    int windowed;
    bool fullScreen;
  } cases[] = {{1, false}, {0, true}, {7, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "ChangeWindowMode(" << c.windowed << ")");
    ASSERT_EQ(ChangeWindowMode(c.windowed), 0);
    ASSERT_EQ(SetScreenMode(800, 600, 16, 60), 0);
    ASSERT_EQ(InitKit(), 0);
    SDL_Window* window = KitWindow();
    const Uint32 flags = SDL_GetWindowFlags(window);
    EXPECT_EQ((flags & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP,
              c.fullScreen);
    EXPECT_FALSE(flags & SDL_WINDOW_RESIZABLE);
    EXPECT_TRUE(flags & SDL_WINDOW_SHOWN);
    int x = -1, y = -1, w = 0, h = 0;
    SDL_GetWindowPosition(window, &x, &y);
    SDL_GetWindowSize(window, &w, &h);
    if (!c.fullScreen) {
      EXPECT_EQ(w, 800);
      EXPECT_EQ(h, 600);
      EXPECT_EQ(x, 112);
      EXPECT_EQ(y, 84);
    } else {
      // Full screen keeps the drawing area, scaled to the display (1024 x
      // 768 is 1.28 times 800 x 600 both ways): a picture in the drawing
      // area's far corner shows in the display's, its middle stays black.
      EXPECT_EQ(w, 1024);
      EXPECT_EQ(h, 768);
      if (std::string(KitRenderPath()) == "accelerated") {
        // The renderer scales each operation: the same scale both ways.
        float scaleX = 0, scaleY = 0;
        SDL_RenderGetScale(SDL_GetRenderer(window), &scaleX, &scaleY);
        EXPECT_NEAR(scaleX, 1.28, 0.01);
        EXPECT_NEAR(scaleY, 1.28, 0.01);
      }
      TempDir dir;
      const std::string red = dir.Write("red.png", png::SolidRgba(8, 8, 255, 0, 0, 255));
      const int handle = LoadPicture(red.c_str(), 0);
      ASSERT_GE(handle, 0);
      ASSERT_EQ(ClearDrawTarget(), 0);
      ASSERT_EQ(DrawPicture(792, 592, handle, 1), 0);
      ASSERT_EQ(FlipScreen(), 0);
      // The window's own pixels, as the kit sent them (the lean path draws
      // the drawing area into a canvas of its own and scales that).
      int readW = 0, readH = 0;
      ASSERT_EQ(KitReadWindowPixels(nullptr, &readW, &readH), 0);
      ASSERT_EQ(readW, w);
      ASSERT_EQ(readH, h);
      std::vector<uint32_t> shown(size_t(w) * size_t(h));
      ASSERT_EQ(KitReadWindowPixels(shown.data(), &readW, &readH), 0) << SDL_GetError();
      const auto windowPixel = [&](int px, int py) {
        const uint32_t value = shown[size_t(py) * size_t(w) + size_t(px)];
        return Rgb{Uint8(value >> 16), Uint8(value >> 8), Uint8(value)};
      };
      // Inside the scaled picture (1014..1023 both ways): SDL's software
      // renderer, the accelerated path on this display, truncates each
      // scaled rectangle and may leave its last column out.
      EXPECT_TRUE(Near(windowPixel(1016, 760), Rgb{255, 0, 0}));
      EXPECT_TRUE(Near(windowPixel(1021, 765), Rgb{255, 0, 0}));
      EXPECT_TRUE(Near(windowPixel(1005, 767), Rgb{0, 0, 0}));
      EXPECT_TRUE(Near(windowPixel(512, 384), Rgb{0, 0, 0}));
    }
    // Too late now: refused with one line, the window as it was.
    StartStderrCapture();
    EXPECT_EQ(ChangeWindowMode(c.fullScreen ? 1 : 0), -1);
    const auto lines = StopStderrCapture();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("kit: ChangeWindowMode", 0), 0u) << lines[0];
    EXPECT_EQ(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP,
              flags & SDL_WINDOW_FULLSCREEN_DESKTOP);
    ASSERT_EQ(EndKit(), 0);
  }
  ASSERT_EQ(ChangeWindowMode(1), 0);  // as the other tests expect
}

TEST_F(KitTest, WindowIsTitledWithTheProgramsName) {
  EXPECT_STREQ(SDL_GetWindowTitle(KitWindow()), program_invocation_short_name);
}

}  // namespace
