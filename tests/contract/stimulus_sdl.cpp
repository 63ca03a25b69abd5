// The stimuli on the SDL kit: events pushed into SDL's queue, as the display
// would send them, for the kit's window.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <utility>

#include "sdl/kit_sdl.h"
#include "stimulus.h"

namespace stimulus {
namespace {

// The key in each scan code's place on a PC keyboard, written out here
// rather than taken from the kit, whose own table is what is tested.
constexpr std::pair<int, SDL_Scancode> kKeys[] = {
    {0x01, SDL_SCANCODE_ESCAPE}, {0x02, SDL_SCANCODE_1},      {0x0B, SDL_SCANCODE_0},
    {0x10, SDL_SCANCODE_Q},      {0x1C, SDL_SCANCODE_RETURN}, {0x1D, SDL_SCANCODE_LCTRL},
    {0x1E, SDL_SCANCODE_A},      {0x2A, SDL_SCANCODE_LSHIFT}, {0x2C, SDL_SCANCODE_Z},
    {0x38, SDL_SCANCODE_LALT},   {0x39, SDL_SCANCODE_SPACE},  {0x3B, SDL_SCANCODE_F1},
    {0x3C, SDL_SCANCODE_F2},     {0x44, SDL_SCANCODE_F10},    {0x48, SDL_SCANCODE_KP_8},
    {0x57, SDL_SCANCODE_F11},    {0x58, SDL_SCANCODE_F12},    {0x9C, SDL_SCANCODE_KP_ENTER},
    {0x9D, SDL_SCANCODE_RCTRL},  {0xB8, SDL_SCANCODE_RALT},   {0xC8, SDL_SCANCODE_UP},
    {0xCB, SDL_SCANCODE_LEFT},   {0xCD, SDL_SCANCODE_RIGHT},  {0xD0, SDL_SCANCODE_DOWN},
    {0xD3, SDL_SCANCODE_DELETE},
};

Uint32 WindowId() { return SDL_GetWindowID(KitSdlWindow()); }

void Push(SDL_Event& event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }

void PushKey(Uint32 type, int scanCode) {
  SDL_Scancode key = SDL_SCANCODE_UNKNOWN;
  for (const auto& [code, sdlKey] : kKeys) {
    if (code == scanCode) key = sdlKey;
  }
  ASSERT_NE(key, SDL_SCANCODE_UNKNOWN) << "no SDL key written here for scan code " << scanCode;
  SDL_Event event{};
  event.type = type;
  event.key.windowID = WindowId();
  event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.scancode = key;
  Push(event);
}

void PushWindowEvent(SDL_WindowEventID what) {
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.event = static_cast<Uint8>(what);
  event.window.windowID = WindowId();
  Push(event);
}

// The window's pixels from its top-left corner, width x height, as
// 0xRRGGBB, row by row.
std::vector<uint32_t> ReadSurface(SDL_Surface* surface, int width, int height) {
  std::vector<uint32_t> pixels(size_t(width) * size_t(height));
  EXPECT_EQ(SDL_ConvertPixels(width, height, surface->format->format, surface->pixels,
                              surface->pitch, SDL_PIXELFORMAT_ARGB8888, pixels.data(), width * 4),
            0)
      << SDL_GetError();
  for (uint32_t& p : pixels) p &= 0xFFFFFF;
  return pixels;
}

}  // namespace

void PressKey(int scanCode) { PushKey(SDL_KEYDOWN, scanCode); }
void ReleaseKey(int scanCode) { PushKey(SDL_KEYUP, scanCode); }
void TapKey(int scanCode) {
  PressKey(scanCode);
  ReleaseKey(scanCode);
}

void CloseWindow() { PushWindowEvent(SDL_WINDOWEVENT_CLOSE); }

void AskToQuit() {
  SDL_Event event{};
  event.type = SDL_QUIT;
  Push(event);
}

void Deactivate() { PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST); }
void Activate() { PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED); }

bool ActivatingShowsAgain() { return false; }

// On the dummy driver both render paths end in the window's surface: wiped
// to black, it shows again only what a repaint puts there.
void Expose() {
  if (SDL_Surface* surface = SDL_GetWindowSurface(KitSdlWindow())) {
    std::memset(surface->pixels, 0, size_t(surface->pitch) * size_t(surface->h));
  }
  PushWindowEvent(SDL_WINDOWEVENT_EXPOSED);
}

uint32_t ShownPixel(int x, int y) {
  SDL_Surface* surface = SDL_GetWindowSurface(KitSdlWindow());
  if (!surface) {
    ADD_FAILURE() << SDL_GetError();
    return 0;
  }
  Uint8 r = 0, g = 0, b = 0;
  const auto* row = static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch;
  SDL_GetRGB(*reinterpret_cast<const uint32_t*>(row + x * 4), surface->format, &r, &g, &b);
  return uint32_t(r) << 16 | uint32_t(g) << 8 | b;
}

std::vector<uint32_t> ShownScreen() {
  SDL_Surface* surface = SDL_GetWindowSurface(KitSdlWindow());
  if (!surface) {
    ADD_FAILURE() << SDL_GetError();
    return std::vector<uint32_t>(800 * 600);
  }
  return ReadSurface(surface, 800, 600);
}

std::vector<uint32_t> ShownWindow(int* width, int* height) {
  *width = *height = 0;
  SDL_Surface* surface = SDL_GetWindowSurface(KitSdlWindow());
  if (!surface) {
    ADD_FAILURE() << SDL_GetError();
    return {};
  }
  *width = surface->w;
  *height = surface->h;
  return ReadSurface(surface, surface->w, surface->h);
}

// SDL knows no desktop scale on X11, and the dummy driver none at all: the
// kit reads GDK_SCALE and Xft.dpi itself, on X11 alone, and sizes its
// window for them (SizeForDesktopScale). That sizing is done here, on the
// kit's window: SDL reports the new size as the display would.
void ShowAtScale(int scale) {
  SDL_SetWindowSize(KitSdlWindow(), 800 * scale, 600 * scale);
  int width = 0, height = 0;
  SDL_GetWindowSize(KitSdlWindow(), &width, &height);
  EXPECT_EQ(width, 800 * scale) << "the window's width at scale " << scale;
  EXPECT_EQ(height, 600 * scale) << "the window's height at scale " << scale;
}

// The lean path copies rectangles into the window's framebuffer; the
// accelerated one presents its whole texture every time.
bool SendsRectangles() { return std::strcmp(KitRenderPath(), "lean") == 0; }

bool FlipsWaitForTheNextFrame() { return false; }

bool CursorShown() { return SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE; }

}  // namespace stimulus
