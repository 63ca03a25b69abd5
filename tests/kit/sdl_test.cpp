// What is the SDL kit's alone, on SDL's headless "dummy" driver: SDL's keys
// that have no scan code, ProcessMessage's pause through SDL's own events
// (those the kit takes as content lost, and those it leaves), the pointer
// SDL keeps when it is not over the window, the window's SDL flags and the
// accelerated path's renderer in full screen, the display SDL would fall
// back from, and the environment the kit sets for SDL. What every kit does
// alike is in the headless kit's tests and the contract suite.
#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "kit.h"
#include "sdl/kit_sdl.h"
#include "support.h"

namespace {

// The kit's window: the only window there is.
SDL_Window* KitWindow() {
  // Window ids count up across SDL restarts; the kit has one window at a time.
  for (Uint32 id = 1; id < 10000; ++id) {
    if (SDL_Window* window = SDL_GetWindowFromID(id)) return window;
  }
  return nullptr;
}

// Queues a window event (an SDL_WindowEventID) for the kit's window, as the
// display would send it; ProcessMessage handles it.
void PushWindowEvent(int windowEvent) {
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.event = static_cast<Uint8>(windowEvent);
  event.window.windowID = SDL_GetWindowID(KitWindow());
  ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

// The kit fixture, named for the SDL kit's own cases.
class SdlKitTest : public KitTest {};

// SDL has no public call that presses a key, and the dummy driver has no
// keyboard. The array SDL_GetKeyboardState returns is SDL's own key state,
// the one the kit reads, so a key is pressed by setting its entry; it is
// released through SDL_ResetKeyboard, which sends the key-up the usual way.
void PushKey(Uint32 type, SDL_Scancode key);

// Keys held down through SDL's events, as the keyboard sends them, and
// released together.
std::vector<SDL_Scancode> pressed;
void PressSdlKey(SDL_Scancode key) {
  PushKey(SDL_KEYDOWN, key);
  pressed.push_back(key);
}
void ReleaseSdlKeys() {
  for (SDL_Scancode key : pressed) PushKey(SDL_KEYUP, key);
  pressed.clear();
}

// Scan codes (set 1) whose IsKeyDown is 1.
std::vector<int> KeysDown() {
  std::vector<int> down;
  for (int code = 0; code < 256; ++code) {
    if (IsKeyDown(code)) down.push_back(code);
  }
  return down;
}

void PushQuit() {
  SDL_Event event{};
  event.type = SDL_QUIT;
  ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

TEST_F(SdlKitTest, KeysWithoutAScanCodeAreNeverDown) {
  for (SDL_Scancode key : {SDL_SCANCODE_F13, SDL_SCANCODE_MUTE, SDL_SCANCODE_APPLICATION}) {
    SCOPED_TRACE(SDL_GetScancodeName(key));
    PressSdlKey(key);
    ASSERT_EQ(ProcessMessage(), 0);
    EXPECT_TRUE(KeysDown().empty()) << testing::PrintToString(KeysDown());
    ReleaseSdlKeys();
  }
}

void PushKey(Uint32 type, SDL_Scancode key) {
  SDL_Event event{};
  event.type = type;
  event.key.windowID = SDL_GetWindowID(KitWindow());
  event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.scancode = key;
  ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

void PushEventOfType(Uint32 type) {
  SDL_Event event{};
  event.type = type;
  if (type == SDL_MOUSEMOTION) {
    event.motion.windowID = SDL_GetWindowID(KitWindow());
    event.motion.x = 10;
    event.motion.y = 10;
  }
  ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

// Other events arrive while paused (the pointer moves, a user event, a key):
// the wait handles them and goes on waiting. Only the focus back or a quit
// ends it.
TEST_F(SdlKitTest, PausedWaitGoesOnThroughUnrelatedEvents) {
  const struct {
    const char* name;
    bool quit;
    int result;
  } cases[] = {{"focus regained", false, 0}, {"quit while inactive", true, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    std::atomic<bool> ending{false};
    std::thread sender([&c, &ending] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      for (Uint32 type : {static_cast<Uint32>(SDL_USEREVENT), static_cast<Uint32>(SDL_MOUSEMOTION),
                          static_cast<Uint32>(SDL_KEYMAPCHANGED)}) {
        PushEventOfType(type);
      }
      PushWindowEvent(SDL_WINDOWEVENT_EXPOSED);
      // Long enough for a wait that ended on any of those to have returned.
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      ending = true;
      if (c.quit) {
        PushQuit();
      } else {
        PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
      }
    });
    const int result = ProcessMessage();
    const bool endedFirst = ending;
    sender.join();
    EXPECT_EQ(result, c.result);
    EXPECT_TRUE(endedFirst) << "returned on an unrelated event, still without the focus";
  }
}

// Window events while paused: those that may leave the window's pixels
// wrong (exposed, shown, restored, resized) have the last frame drawn again
// from its operations and presented, with no program code run; others
// present nothing. The frame being drawn meanwhile is not what is shown, and
// is still whole at the next flip.
TEST_F(SdlKitTest, PausedWindowPresentsTheLastFrameAgainWhenExposed) {
  ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "dummy");
  const int red = LoadBytes("red.png", png::SolidRgb(800, 600, 255, 0, 0));
  const int green = LoadBytes("green.png", png::SolidRgb(800, 600, 0, 255, 0));
  const struct {
    const char* name;
    Uint32 type;  // SDL_WINDOWEVENT or another
    SDL_WindowEventID what;
    bool repaints;
  } cases[] = {
      {"exposed", SDL_WINDOWEVENT, SDL_WINDOWEVENT_EXPOSED, true},
      {"shown", SDL_WINDOWEVENT, SDL_WINDOWEVENT_SHOWN, true},
      {"restored", SDL_WINDOWEVENT, SDL_WINDOWEVENT_RESTORED, true},
      {"size changed", SDL_WINDOWEVENT, SDL_WINDOWEVENT_SIZE_CHANGED, true},
      {"moved", SDL_WINDOWEVENT, SDL_WINDOWEVENT_MOVED, false},
      {"pointer moved", SDL_MOUSEMOTION, SDL_WINDOWEVENT_NONE, false},
  };
  // On the dummy driver both paths end in the window's surface (the lean one
  // copies the canvas there, SDL's software renderer of the accelerated one
  // copies the canvas texture there): what it holds is what was presented.
  auto shownPixel = [] {
    SDL_Surface* surface = SDL_GetWindowSurface(KitWindow());
    Rgb c;
    if (!surface) {
      ADD_FAILURE() << SDL_GetError();
      return c;
    }
    Uint8 r = 0, g = 0, b = 0;
    const Uint32 pixel = *static_cast<const Uint32*>(surface->pixels);
    SDL_GetRGB(pixel, surface->format, &r, &g, &b);
    return Rgb{r, g, b};
  };
  ASSERT_EQ(ProcessMessage(), 0);  // the window's own start-up events
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // On screen: red. Being drawn (and already in the back screen): green.
    ASSERT_EQ(ClearDrawTarget(), 0);
    ASSERT_EQ(DrawPicture(0, 0, red, 0), 0);
    ASSERT_EQ(FlipScreen(), 0);
    ASSERT_EQ(ClearDrawTarget(), 0);
    ASSERT_EQ(DrawPicture(0, 0, green, 0), 0);
    ASSERT_TRUE(Near(PixelAt(0, 0), Rgb{0, 255, 0}));
    const long presents = KitPresentCount();
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    std::thread sender([&c] {
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      if (c.type == SDL_WINDOWEVENT) {
        PushWindowEvent(c.what);
      } else {
        PushEventOfType(c.type);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    });
    EXPECT_EQ(ProcessMessage(), 0);
    sender.join();
    EXPECT_EQ(KitPresentCount() - presents, c.repaints ? 1 : 0);
    if (c.repaints) {
      EXPECT_TRUE(Near(shownPixel(), Rgb{255, 0, 0})) << "the last frame, drawn again";
    }
    EXPECT_TRUE(Near(PixelAt(0, 0), Rgb{0, 255, 0})) << "the frame being drawn";
    ASSERT_EQ(FlipScreen(), 0);
    EXPECT_EQ(KitPresentCount() - presents, c.repaints ? 2 : 1);
    EXPECT_TRUE(Near(shownPixel(), Rgb{0, 255, 0}));
  }
}

// The dummy driver never gives a window the mouse focus, and cannot tell
// where the pointer is on the desktop: a warp moves SDL's pointer (and SDL
// keeps reporting that position) but the pointer is not over the kit's
// window. The kit must then report (-1, -1), the unknown position, every
// time: never the stale inside position, nor one made up from it. Reporting
// the pointer over the window is covered by the end-to-end tests under a
// real X server.
TEST_F(SdlKitTest, PointerNotOverTheWindowIsReportedOutside) {
  ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "dummy");
  auto outside = [](int x, int y) { return x < 0 || x >= 800 || y < 0 || y >= 600; };
  int x = 0, y = 0;
  ASSERT_EQ(ProcessMessage(), 0);
  ASSERT_EQ(GetMousePosition(&x, &y), 0);
  EXPECT_EQ(x, -1) << "no pointer yet";
  EXPECT_EQ(y, -1);

  SDL_Window* window = KitWindow();
  ASSERT_NE(window, nullptr);
  const struct {
    int x, y;
  } warps[] = {{100, 120}, {-10, -10}, {400, 300}, {900, 50}, {799, 599}, {900, 300}, {0, 0}, {300, 700}};
  for (const auto& w : warps) {
    SCOPED_TRACE(testing::Message() << "warped to " << w.x << ", " << w.y);
    SDL_WarpMouseInWindow(window, w.x, w.y);
    ASSERT_EQ(ProcessMessage(), 0);
    ASSERT_EQ(SDL_GetMouseFocus(), nullptr) << "the dummy driver gives focus now: test the inside case";
    if (!outside(w.x, w.y)) {
      int sdlX = -1, sdlY = -1;
      SDL_GetMouseState(&sdlX, &sdlY);
      EXPECT_EQ(sdlX, w.x) << "SDL keeps the position the kit must not report";
      EXPECT_EQ(sdlY, w.y);
    }
    ASSERT_EQ(GetMousePosition(&x, &y), 0);
    EXPECT_EQ(x, -1);
    EXPECT_EQ(y, -1);
  }
}

// ChangeWindowMode before InitKit: 1 (any non-zero) a window, 0 full
// screen. The window is never resizable (a window manager floats it at its
// size) and opens centred on the display (the dummy display is 1024 x 768).
TEST(SdlWindowMode, WindowOrFullScreenAsAskedBeforeInitKit) {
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

TEST_F(SdlKitTest, WindowIsTitledWithTheProgramsName) {
  EXPECT_STREQ(SDL_GetWindowTitle(KitWindow()), program_invocation_short_name);
}
// Initialisation with no display: SDL would fall back to a headless driver
// and an invisible window; the kit refuses with one line of its own. System
// libraries tried on the way may add lines of theirs (libwayland-client says
// that XDG_RUNTIME_DIR is not set), which are not the kit's.
//
// Runs in the death test's child: returns 0 when InitKit failed with exactly
// one "kit:" line, and echoes what was written to standard error.
int InitWithoutDisplay() {
  for (const char* name : {"SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY"}) unsetenv(name);
  StartStderrCapture();
  SetScreenMode(800, 600, 16, 60);
  const int result = InitKit();
  const std::vector<std::string> lines = StopStderrCapture();
  int kitLines = 0;
  for (const std::string& line : lines) {
    if (line.rfind("kit: ", 0) == 0) ++kitLines;
    std::fprintf(stderr, "%s\n", line.c_str());
  }
  std::fflush(stderr);
  if (result != -1) return 1;
  return kitLines == 1 ? 0 : 2;
}

TEST(SdlNoDisplay, InitKitFailsWithOneLine) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::_Exit(InitWithoutDisplay()), testing::ExitedWithCode(0),
              "(^|\n)kit: [^\n]+\n$");
}

// Every call that needs the kit, as done before InitKit or after EndKit:
// each fails (or reports nothing down) with one line of its own, and nothing
// What InitKit changes in the process beyond its own state, and EndKit puts
// back: SIGPIPE (ignored while the kit runs), SIGHUP (ends the program as
// SIGTERM does while the kit runs), the window-class variables it sets
// unless the user did, and the compose table it empties while SDL starts.
struct ProcessState {
  void (*pipe)(int);
  void (*hangup)(int);
  std::string x11Class;  // "(unset)" when not set
  std::string waylandClass;
  std::string composeTable;
};

ProcessState ReadProcessState() {
  struct sigaction pipe {}, hangup {};
  sigaction(SIGPIPE, nullptr, &pipe);
  sigaction(SIGHUP, nullptr, &hangup);
  const auto value = [](const char* name) {
    const char* v = std::getenv(name);
    return std::string(v ? v : "(unset)");
  };
  return ProcessState{pipe.sa_handler, hangup.sa_handler, value("SDL_VIDEO_X11_WMCLASS"),
                      value("SDL_VIDEO_WAYLAND_WMCLASS"), value("XCOMPOSEFILE")};
}

TEST(SdlLifecycle, EndKitPutsTheProcessBackAsItWas) {
  const struct {
    const char* name;
    const char* userClass;    // SDL_VIDEO_X11_WMCLASS set by the user, or null
    const char* userCompose;  // XCOMPOSEFILE set by the user, or null
  } cases[] = {{"nothing set by the user", nullptr, nullptr},
               {"the user's window class and compose table", "mine", "/home/user/.XCompose"},
               {"an empty compose table named by the user", nullptr, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    unsetenv("SDL_VIDEO_X11_WMCLASS");
    unsetenv("SDL_VIDEO_WAYLAND_WMCLASS");
    unsetenv("XCOMPOSEFILE");
    if (c.userClass) setenv("SDL_VIDEO_X11_WMCLASS", c.userClass, 1);
    if (c.userCompose) setenv("XCOMPOSEFILE", c.userCompose, 1);
    const ProcessState before = ReadProcessState();
    ASSERT_EQ(SetScreenMode(800, 600, 16, 60), 0);
    ASSERT_EQ(InitKit(), 0);
    const ProcessState running = ReadProcessState();
    EXPECT_EQ(running.pipe, SIG_IGN);
    EXPECT_NE(running.hangup, before.hangup);
    EXPECT_EQ(running.x11Class, c.userClass ? c.userClass : program_invocation_short_name);
    EXPECT_EQ(running.waylandClass, program_invocation_short_name);
    EXPECT_EQ(running.composeTable, before.composeTable);  // put back once SDL has started
    ASSERT_EQ(EndKit(), 0);
    const ProcessState after = ReadProcessState();
    EXPECT_EQ(after.pipe, before.pipe);
    EXPECT_EQ(after.hangup, before.hangup);
    EXPECT_EQ(after.x11Class, before.x11Class);
    EXPECT_EQ(after.waylandClass, before.waylandClass);
    EXPECT_EQ(after.composeTable, before.composeTable);
  }
  unsetenv("SDL_VIDEO_X11_WMCLASS");
  unsetenv("XCOMPOSEFILE");
}

}  // namespace
