// Which render path the kit takes on a real X display whose only OpenGL is
// Mesa's software rasteriser (Xvfb: GLX, MIT-SHM and Present, but no DRI2 or
// DRI3), that the user's SDL settings win, where the pointer is reported
// when it is outside the window, and how the window's fixed size reaches
// the X server. Runs under xvfb-run.
#include <gtest/gtest.h>
// (GoogleTest first: X11's macros break it.)
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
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

namespace {

// SDL's calls for a window's size limits, counted on their way to SDL: on
// X11 each costs a round trip to the server (0.3 s over a slow remote link).
int sizeLimitCalls = 0;

template <typename Fn>
Fn Sdl(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" void SDL_SetWindowMinimumSize(SDL_Window* window, int width, int height) {
  ++sizeLimitCalls;
  Sdl<void (*)(SDL_Window*, int, int)>("SDL_SetWindowMinimumSize")(window, width, height);
}

extern "C" void SDL_SetWindowMaximumSize(SDL_Window* window, int width, int height) {
  ++sizeLimitCalls;
  Sdl<void (*)(SDL_Window*, int, int)>("SDL_SetWindowMaximumSize")(window, width, height);
}

namespace {

// On X11 the window's fixed size is in its WM_NORMAL_HINTS, minimum and
// maximum both the drawing area's, as SDL sets them for a window that is not
// resizable; the kit asks for them again only where they would be missing
// (Wayland), not at two more round trips here.
TEST(WindowSize, FixedThroughX11HintsWithoutExtraRoundTrips) {
  ClearSettings();
  sizeLimitCalls = 0;
  ASSERT_EQ(SetScreenMode(800, 600, 16, 60), 0);
  ASSERT_EQ(InitKit(), 0);
  EXPECT_EQ(sizeLimitCalls, 0);
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  ASSERT_TRUE(SDL_GetWindowWMInfo(KitSdlWindow(), &info));
  ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
  XSizeHints hints{};
  long supplied = 0;
  ASSERT_NE(XGetWMNormalHints(info.info.x11.display, info.info.x11.window, &hints, &supplied), 0);
  EXPECT_TRUE(hints.flags & PMinSize);
  EXPECT_TRUE(hints.flags & PMaxSize);
  EXPECT_EQ(hints.min_width, 800);
  EXPECT_EQ(hints.min_height, 600);
  EXPECT_EQ(hints.max_width, 800);
  EXPECT_EQ(hints.max_height, 600);
  EXPECT_EQ(EndKit(), 0);
}

}  // namespace
