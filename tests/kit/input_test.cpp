// Input on SDL: keys SDL has that have no scan code, ProcessMessage's pause
// through SDL's own events, and the pointer position when the pointer is not
// over the window. The key map, taps, quit and close, the pause and the
// repaint of an expose, and the pointer's calls are in the kit-contract
// suite (tests/contract).
#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "kit.h"
#include "sdl/kit_sdl.h"
#include "support.h"

namespace {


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

TEST_F(KitTest, KeysWithoutAScanCodeAreNeverDown) {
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

}  // namespace
