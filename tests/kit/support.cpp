/*
 * Runs each kit test between InitKit and EndKit on an 800 x 600 screen with pacing off. It finds
 * the kit's window by trying SDL window ids, and queues window events that ProcessMessage will
 * handle.
 */
#include "support.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "kit.h"
#include "sdl/kit_sdl.h"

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

SDL_Window* KitWindow() {
  // Window ids count up across SDL restarts; the kit has one window at a time.
  for (Uint32 id = 1; id < 10000; ++id) {
    // The first id that has a window is returned, so this relies on the kit having at most one
    // window; with none, the result is null.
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
