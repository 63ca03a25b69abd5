// Input: the key map, ProcessMessage with quit and focus messages, and the
// pointer position when the pointer is not over the window.
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <thread>
#include <vector>

#include "kit.h"
#include "sdl/kit_sdl.h"
#include "support.h"

namespace {

using Clock = std::chrono::steady_clock;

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

// CPU time of the calling thread.
std::chrono::microseconds ThreadCpu() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  const auto us = [](const timeval& t) { return std::chrono::microseconds(t.tv_sec * 1000000LL + t.tv_usec); };
  return us(usage.ru_utime) + us(usage.ru_stime);
}

TEST_F(KitTest, NoKeyIsDownWithoutInput) {
  ASSERT_EQ(ProcessMessage(), 0);
  EXPECT_TRUE(KeysDown().empty()) << testing::PrintToString(KeysDown());
  for (int code : {-1, 256, 1000, INT_MIN, INT_MAX}) EXPECT_EQ(IsKeyDown(code), 0) << code;
}

TEST_F(KitTest, ScanCodesMapToTheKeysInTheSamePlace) {
  const struct {
    int code;
    SDL_Scancode key;
  } cases[] = {
      {kKeyEscape, SDL_SCANCODE_ESCAPE}, {kKeyF1, SDL_SCANCODE_F1},
      {kKeyF2, SDL_SCANCODE_F2},         {0x02, SDL_SCANCODE_1},
      {0x0B, SDL_SCANCODE_0},            {0x10, SDL_SCANCODE_Q},
      {0x1C, SDL_SCANCODE_RETURN},       {0x1D, SDL_SCANCODE_LCTRL},
      {0x1E, SDL_SCANCODE_A},            {0x2A, SDL_SCANCODE_LSHIFT},
      {0x2C, SDL_SCANCODE_Z},            {0x39, SDL_SCANCODE_SPACE},
      {0x44, SDL_SCANCODE_F10},          {0x57, SDL_SCANCODE_F11},
      {0x58, SDL_SCANCODE_F12},          {0x9C, SDL_SCANCODE_KP_ENTER},
      {0x9D, SDL_SCANCODE_RCTRL},        {0xB8, SDL_SCANCODE_RALT},
      {0xC8, SDL_SCANCODE_UP},           {0xCB, SDL_SCANCODE_LEFT},
      {0xCD, SDL_SCANCODE_RIGHT},        {0xD0, SDL_SCANCODE_DOWN},
      {0xD3, SDL_SCANCODE_DELETE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "scan code " << c.code << ", " << SDL_GetScancodeName(c.key));
    PressSdlKey(c.key);
    ASSERT_EQ(ProcessMessage(), 0);
    EXPECT_EQ(KeysDown(), std::vector<int>{c.code});
    ReleaseSdlKeys();
    ASSERT_EQ(ProcessMessage(), 0);
    EXPECT_TRUE(KeysDown().empty());
  }
}

TEST_F(KitTest, KeysWithoutAScanCodeAreNeverDown) {
  for (SDL_Scancode key : {SDL_SCANCODE_F13, SDL_SCANCODE_MUTE, SDL_SCANCODE_APPLICATION}) {
    SCOPED_TRACE(SDL_GetScancodeName(key));
    PressSdlKey(key);
    ASSERT_EQ(ProcessMessage(), 0);
    EXPECT_TRUE(KeysDown().empty()) << testing::PrintToString(KeysDown());
    ReleaseSdlKeys();
  }
}

TEST_F(KitTest, SeveralKeysAtOnce) {
  PressSdlKey(SDL_SCANCODE_F1);
  PressSdlKey(SDL_SCANCODE_F2);
  PressSdlKey(SDL_SCANCODE_ESCAPE);
  ASSERT_EQ(ProcessMessage(), 0);
  EXPECT_EQ(KeysDown(), (std::vector<int>{kKeyEscape, kKeyF1, kKeyF2}));
  ReleaseSdlKeys();
}

void PushKey(Uint32 type, SDL_Scancode key) {
  SDL_Event event{};
  event.type = type;
  event.key.windowID = SDL_GetWindowID(KitWindow());
  event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.scancode = key;
  ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

// A key pressed and released between two ProcessMessage calls (a tap from
// xdotool, a VNC client or an on-screen keyboard) reads as down for the one
// frame after it, then as up; a key held reads as down while it is held.
TEST_F(KitTest, AQuickTapReadsAsDownForOneFrame) {
  const struct {
    const char* name;
    std::vector<SDL_Scancode> tapped;  // down and up before the first call
    std::vector<SDL_Scancode> held;    // down in SDL's key state throughout
    std::vector<int> first;            // keys down after the first call
    std::vector<int> second;           // and after the next
  } cases[] = {
      {"F1 tapped", {SDL_SCANCODE_F1}, {}, {kKeyF1}, {}},
      {"Escape and F2 tapped", {SDL_SCANCODE_ESCAPE, SDL_SCANCODE_F2}, {}, {kKeyEscape, kKeyF2}, {}},
      {"F1 held", {}, {SDL_SCANCODE_F1}, {kKeyF1}, {kKeyF1}},
      {"F2 tapped while F1 is held", {SDL_SCANCODE_F2}, {SDL_SCANCODE_F1}, {kKeyF1, kKeyF2},
       {kKeyF1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (SDL_Scancode key : c.held) PressSdlKey(key);
    for (SDL_Scancode key : c.tapped) {
      PushKey(SDL_KEYDOWN, key);
      PushKey(SDL_KEYUP, key);
    }
    ASSERT_EQ(ProcessMessage(), 0);
    EXPECT_EQ(KeysDown(), c.first);
    ASSERT_EQ(ProcessMessage(), 0);
    EXPECT_EQ(KeysDown(), c.second);
    ReleaseSdlKeys();
    ASSERT_EQ(ProcessMessage(), 0);
  }
}

TEST_F(KitTest, QuitMakesProcessMessageReturnMinusOneFromThenOn) {
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ProcessMessage(), 0);
  PushQuit();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(ProcessMessage(), -1) << "call " << i;
}

TEST_F(KitTest, WindowCloseMakesProcessMessageReturnMinusOne) {
  PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
  EXPECT_EQ(ProcessMessage(), -1);
  EXPECT_EQ(ProcessMessage(), -1);
}

TEST_F(KitTest, QuitDoesNotOutliveTheKit) {
  PushQuit();
  ASSERT_EQ(ProcessMessage(), -1);
  ASSERT_EQ(EndKit(), 0);
  ASSERT_EQ(InitKit(), 0);
  KitSetPacing(false);
  EXPECT_EQ(ProcessMessage(), 0);
}

// While the window is inactive ProcessMessage waits, without spinning, until
// focus comes back (0) or a quit arrives (-1).
TEST_F(KitTest, InactiveWindowPausesUntilFocusReturnsOrQuit) {
  const struct {
    const char* name;
    bool quit;  // what the other thread sends: a quit, or focus back
    int result;
  } cases[] = {{"focus regained", false, 0}, {"quit while inactive", true, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    // Timed from before the sender starts, so the wait is at least its 300 ms.
    const auto cpuBefore = ThreadCpu();
    const auto start = Clock::now();
    std::thread sender([&c] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      if (c.quit) {
        PushQuit();
      } else {
        PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
      }
    });
    const int result = ProcessMessage();
    const auto wall = Clock::now() - start;
    const auto cpu = ThreadCpu() - cpuBefore;
    sender.join();

    EXPECT_EQ(result, c.result);
    EXPECT_GE(wall, std::chrono::milliseconds(250)) << "returned before focus came back";
    // Waiting, not spinning: an upper bound on the CPU the wait used.
    EXPECT_LT(cpu.count(), std::chrono::duration_cast<std::chrono::microseconds>(wall).count() / 2)
        << "cpu " << cpu.count() << " us over "
        << std::chrono::duration_cast<std::chrono::milliseconds>(wall).count() << " ms";
    if (!c.quit) {
      EXPECT_EQ(ProcessMessage(), 0) << "active again, no further wait";
    }
  }
}

// An expose while the loop waits without focus shows the last frame again at
// once, whole: the window's content may have been lost (here the window's
// framebuffer is wiped before the expose), and no new frame is coming.
TEST_F(KitTest, ExposeWhilePausedShowsTheLastFrameAgain) {
  TempDir pictures;
  const int green = LoadPicture(pictures.Write("g.png", png::SolidRgb(800, 600, 0, 200, 0)).c_str(), 0);
  ASSERT_GE(green, 0);
  ASSERT_EQ(ProcessMessage(), 0);  // the window's own start-up events
  ASSERT_EQ(ClearDrawTarget(), 0);
  ASSERT_EQ(DrawPicture(0, 0, green, 0), 0);
  ASSERT_EQ(FlipScreen(), 0);
  const long presents = KitPresentCount();
  SDL_Surface* window = SDL_GetWindowSurface(KitWindow());
  ASSERT_NE(window, nullptr);
  auto windowPixel = [window](int x, int y) {
    Uint8 r = 0, g = 0, b = 0;
    const auto* row = static_cast<const uint8_t*>(window->pixels) + y * window->pitch;
    SDL_GetRGB(*reinterpret_cast<const uint32_t*>(row + x * 4), window->format, &r, &g, &b);
    return Rgb{r, g, b};
  };
  ASSERT_TRUE(Near(windowPixel(400, 300), Rgb{0, 200, 0}));
  PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
  std::thread sender([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    SDL_memset(window->pixels, 0, size_t(window->pitch) * size_t(window->h));
    PushWindowEvent(SDL_WINDOWEVENT_EXPOSED);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
  });
  EXPECT_EQ(ProcessMessage(), 0);
  sender.join();
  EXPECT_EQ(KitPresentCount(), presents + 1) << "presented once, while paused";
  EXPECT_EQ(KitLastPresentPixels(), 800L * 600);
  EXPECT_TRUE(Near(windowPixel(400, 300), Rgb{0, 200, 0}));
  EXPECT_TRUE(Near(windowPixel(0, 0), Rgb{0, 200, 0}));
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
TEST_F(KitTest, PausedWaitGoesOnThroughUnrelatedEvents) {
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
TEST_F(KitTest, PausedWindowPresentsTheLastFrameAgainWhenExposed) {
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

TEST_F(KitTest, FocusLostAndRegainedBeforeTheCallDoesNotPause) {
  PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
  PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
  const auto start = Clock::now();
  EXPECT_EQ(ProcessMessage(), 0);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
}

// The dummy driver never gives a window the mouse focus, and cannot tell
// where the pointer is on the desktop: a warp moves SDL's pointer (and SDL
// keeps reporting that position) but the pointer is not over the kit's
// window. The kit must then report (-1, -1), the unknown position, every
// time: never the stale inside position, nor one made up from it. Reporting
// the pointer over the window is covered by the end-to-end tests under a
// real X server.
TEST_F(KitTest, PointerNotOverTheWindowIsReportedOutside) {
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

TEST_F(KitTest, MousePositionNeedsBothOutputs) {
  int x = 5;
  EXPECT_EQ(GetMousePosition(&x, nullptr), -1);
  EXPECT_EQ(GetMousePosition(nullptr, &x), -1);
}

TEST_F(KitTest, ShowMouseCursorShowsOrHidesThePointer) {
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE) << "shown by default in a window";
  EXPECT_EQ(ShowMouseCursor(0), 0);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
  EXPECT_EQ(ShowMouseCursor(1), 0);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
}

}  // namespace
