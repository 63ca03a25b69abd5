// Which render path the kit takes on a real X display whose only OpenGL is
// Mesa's software rasteriser (Xvfb: GLX, MIT-SHM and Present, but no DRI2 or
// DRI3), that the user's SDL settings win, and where the pointer is reported
// when it is outside the window. Runs under xvfb-run.
#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "kit.h"
#include "sdl/kit_sdl.h"
#include "support.h"

namespace {

constexpr const char* kSettings[] = {"PRACTICE_RENDER_PATH", "SDL_RENDER_DRIVER",
                                     "SDL_FRAMEBUFFER_ACCELERATION", "SDL_VIDEODRIVER"};

void ClearSettings() {
  for (const char* name : kSettings) unsetenv(name);
}

// Libraries of an OpenGL driver mapped into this process, or empty.
std::string OpenGlLibrariesLoaded() {
  std::ifstream maps("/proc/self/maps");
  std::string found;
  for (std::string line; std::getline(maps, line);) {
    for (const char* name : {"libLLVM", "swrast_dri", "libGLX_mesa", "libGL.so", "libEGL"}) {
      if (line.find(name) != std::string::npos && found.find(name) == std::string::npos) {
        found += std::string(name) + " ";
      }
    }
  }
  return found;
}

// In the death test's child, a fresh process: 0 when the kit chose the lean
// path and no OpenGL library is loaded after a frame has been shown.
int StartOnXvfbAndLookAtTheMaps() {
  ClearSettings();
  if (SetScreenMode(800, 600, 16, 60) != 0 || InitKit() != 0) return 1;
  ClearDrawTarget();
  FlipScreen();
  int result = 0;
  if (std::strcmp(KitRenderPath(), "lean") != 0) {
    std::fprintf(stderr, "path: %s\n", KitRenderPath());
    result = 2;
  }
  const std::string gl = OpenGlLibrariesLoaded();
  if (!gl.empty()) {
    std::fprintf(stderr, "OpenGL loaded: %s\n", gl.c_str());
    result = 3;
  }
  EndKit();
  return result;
}

TEST(RenderPath, SoftwareRasteriserOnlyGivesTheLeanPathWithoutLoadingOpenGl) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::_Exit(StartOnXvfbAndLookAtTheMaps()), testing::ExitedWithCode(0), "");
}

// The user's settings, and the kit's own for tests, against what the
// display alone would give (lean here).
TEST(RenderPath, SettingsWinOverTheDisplay) {
  const struct {
    const char* name;
    const char* practicePath;
    const char* renderDriver;
    const char* framebuffer;
    const char* path;
    const char* renderer;  // what shows the frames: the window's framebuffer, or SDL's renderer by name
    int kitLines;
  } cases[] = {
      {"nothing set", nullptr, nullptr, nullptr, "lean", "framebuffer", 0},
      {"forced accelerated", "accelerated", nullptr, nullptr, "accelerated", "opengl", 0},
      {"forced lean", "lean", "opengl", nullptr, "lean", "framebuffer", 0},
      {"an unknown forced path", "fast", nullptr, nullptr, "lean", "framebuffer", 1},
      {"SDL_RENDER_DRIVER=opengl", nullptr, "opengl", nullptr, "accelerated", "opengl", 0},
      {"SDL_RENDER_DRIVER=software", nullptr, "software", nullptr, "lean", "framebuffer", 0},
      {"SDL_FRAMEBUFFER_ACCELERATION=0", nullptr, nullptr, "0", "lean", "framebuffer", 0},
      {"SDL_FRAMEBUFFER_ACCELERATION=1", nullptr, nullptr, "1", "accelerated", "opengl", 0},
      {"software renderer on an accelerated framebuffer", nullptr, "software", "1",
       "accelerated", "software", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClearSettings();
    if (c.practicePath) setenv("PRACTICE_RENDER_PATH", c.practicePath, 1);
    if (c.renderDriver) setenv("SDL_RENDER_DRIVER", c.renderDriver, 1);
    if (c.framebuffer) setenv("SDL_FRAMEBUFFER_ACCELERATION", c.framebuffer, 1);
    ASSERT_EQ(SetScreenMode(800, 600, 16, 60), 0);
    StartStderrCapture();
    const int started = InitKit();
    const auto lines = StopStderrCapture();
    ASSERT_EQ(started, 0);
    EXPECT_STREQ(KitRenderPath(), c.path);
    EXPECT_STREQ(KitRendererName(), c.renderer);
    long kitLines = 0;
    for (const std::string& line : lines) kitLines += line.rfind("kit: ", 0) == 0;
    EXPECT_EQ(kitLines, c.kitLines);
    // Both paths draw the same frame.
    ASSERT_EQ(ClearDrawTarget(), 0);
    ASSERT_EQ(FlipScreen(), 0);
    EXPECT_EQ(KitPresentCount(), 1);
    ASSERT_EQ(EndKit(), 0);
  }
  ClearSettings();
}

}  // namespace

namespace {

// On a real display the pointer's place on the desktop is known: outside the
// window it is reported where it is, in drawing-area pixels (10 pixels left
// of the window is x = -10), never clamped to the window's edge.
TEST(PointerOutside, IsReportedWhereItIsNotAtTheEdge) {
  ClearSettings();
  ASSERT_EQ(SetScreenMode(800, 600, 16, 60), 0);
  ASSERT_EQ(InitKit(), 0);
  KitSetPacing(false);
  SDL_Window* window = KitSdlWindow();
  int windowX = 0, windowY = 0;
  for (int i = 0; i < 50; ++i) {  // mapped and placed (centred: no window manager moves it)
    ASSERT_EQ(ProcessMessage(), 0);
    SDL_GetWindowPosition(window, &windowX, &windowY);
    SDL_Delay(10);
  }
  const struct {
    const char* name;
    int x, y;  // relative to the drawing area's top-left corner
  } cases[] = {
      {"10 pixels left", -10, 300},
      {"one pixel right", 800, 300},
      {"5 pixels above", 400, -5},
      {"20 pixels below", 400, 619},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SDL_WarpMouseGlobal(windowX + c.x, windowY + c.y);
    int x = 0, y = 0;
    for (int i = 0; i < 200 && (x != c.x || y != c.y); ++i) {
      ASSERT_EQ(ProcessMessage(), 0);
      ASSERT_EQ(GetMousePosition(&x, &y), 0);
      SDL_Delay(10);
    }
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
  }
  EXPECT_EQ(EndKit(), 0);
}

}  // namespace
