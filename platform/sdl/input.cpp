// Window messages, reported to the core, and the mouse pointer: the SDL
// backend's pump and pointer (core/backend.h).
#include <SDL.h>

#include <array>
#include <cmath>
#include <utility>

#include "core/backend.h"
#include "core/events.h"
#include "input.h"
#include "kit_sdl.h"
#include "unix/process.h"
#include "wayland.h"
#include "x11.h"

namespace {

// PC scan codes (set 1, as DirectInput numbers keys; extended keys carry 0x80)
// and the SDL key in the same place on the keyboard.
constexpr std::pair<int, SDL_Scancode> kScanCodes[] = {
    {0x01, SDL_SCANCODE_ESCAPE},    {0x02, SDL_SCANCODE_1},           {0x03, SDL_SCANCODE_2},
    {0x04, SDL_SCANCODE_3},         {0x05, SDL_SCANCODE_4},           {0x06, SDL_SCANCODE_5},
    {0x07, SDL_SCANCODE_6},         {0x08, SDL_SCANCODE_7},           {0x09, SDL_SCANCODE_8},
    {0x0A, SDL_SCANCODE_9},         {0x0B, SDL_SCANCODE_0},           {0x0C, SDL_SCANCODE_MINUS},
    {0x0D, SDL_SCANCODE_EQUALS},    {0x0E, SDL_SCANCODE_BACKSPACE},   {0x0F, SDL_SCANCODE_TAB},
    {0x10, SDL_SCANCODE_Q},         {0x11, SDL_SCANCODE_W},           {0x12, SDL_SCANCODE_E},
    {0x13, SDL_SCANCODE_R},         {0x14, SDL_SCANCODE_T},           {0x15, SDL_SCANCODE_Y},
    {0x16, SDL_SCANCODE_U},         {0x17, SDL_SCANCODE_I},           {0x18, SDL_SCANCODE_O},
    {0x19, SDL_SCANCODE_P},         {0x1A, SDL_SCANCODE_LEFTBRACKET}, {0x1B, SDL_SCANCODE_RIGHTBRACKET},
    {0x1C, SDL_SCANCODE_RETURN},    {0x1D, SDL_SCANCODE_LCTRL},       {0x1E, SDL_SCANCODE_A},
    {0x1F, SDL_SCANCODE_S},         {0x20, SDL_SCANCODE_D},           {0x21, SDL_SCANCODE_F},
    {0x22, SDL_SCANCODE_G},         {0x23, SDL_SCANCODE_H},           {0x24, SDL_SCANCODE_J},
    {0x25, SDL_SCANCODE_K},         {0x26, SDL_SCANCODE_L},           {0x27, SDL_SCANCODE_SEMICOLON},
    {0x28, SDL_SCANCODE_APOSTROPHE}, {0x29, SDL_SCANCODE_GRAVE},      {0x2A, SDL_SCANCODE_LSHIFT},
    {0x2B, SDL_SCANCODE_BACKSLASH}, {0x2C, SDL_SCANCODE_Z},           {0x2D, SDL_SCANCODE_X},
    {0x2E, SDL_SCANCODE_C},         {0x2F, SDL_SCANCODE_V},           {0x30, SDL_SCANCODE_B},
    {0x31, SDL_SCANCODE_N},         {0x32, SDL_SCANCODE_M},           {0x33, SDL_SCANCODE_COMMA},
    {0x34, SDL_SCANCODE_PERIOD},    {0x35, SDL_SCANCODE_SLASH},       {0x36, SDL_SCANCODE_RSHIFT},
    {0x37, SDL_SCANCODE_KP_MULTIPLY}, {0x38, SDL_SCANCODE_LALT},      {0x39, SDL_SCANCODE_SPACE},
    {0x3A, SDL_SCANCODE_CAPSLOCK},  {0x3B, SDL_SCANCODE_F1},          {0x3C, SDL_SCANCODE_F2},
    {0x3D, SDL_SCANCODE_F3},        {0x3E, SDL_SCANCODE_F4},          {0x3F, SDL_SCANCODE_F5},
    {0x40, SDL_SCANCODE_F6},        {0x41, SDL_SCANCODE_F7},          {0x42, SDL_SCANCODE_F8},
    {0x43, SDL_SCANCODE_F9},        {0x44, SDL_SCANCODE_F10},         {0x45, SDL_SCANCODE_NUMLOCKCLEAR},
    {0x46, SDL_SCANCODE_SCROLLLOCK}, {0x47, SDL_SCANCODE_KP_7},       {0x48, SDL_SCANCODE_KP_8},
    {0x49, SDL_SCANCODE_KP_9},      {0x4A, SDL_SCANCODE_KP_MINUS},    {0x4B, SDL_SCANCODE_KP_4},
    {0x4C, SDL_SCANCODE_KP_5},      {0x4D, SDL_SCANCODE_KP_6},        {0x4E, SDL_SCANCODE_KP_PLUS},
    {0x4F, SDL_SCANCODE_KP_1},      {0x50, SDL_SCANCODE_KP_2},        {0x51, SDL_SCANCODE_KP_3},
    {0x52, SDL_SCANCODE_KP_0},      {0x53, SDL_SCANCODE_KP_PERIOD},   {0x57, SDL_SCANCODE_F11},
    {0x58, SDL_SCANCODE_F12},       {0x9C, SDL_SCANCODE_KP_ENTER},    {0x9D, SDL_SCANCODE_RCTRL},
    {0xB5, SDL_SCANCODE_KP_DIVIDE}, {0xB8, SDL_SCANCODE_RALT},        {0xC7, SDL_SCANCODE_HOME},
    {0xC8, SDL_SCANCODE_UP},        {0xC9, SDL_SCANCODE_PAGEUP},      {0xCB, SDL_SCANCODE_LEFT},
    {0xCD, SDL_SCANCODE_RIGHT},     {0xCF, SDL_SCANCODE_END},         {0xD0, SDL_SCANCODE_DOWN},
    {0xD1, SDL_SCANCODE_PAGEDOWN},  {0xD2, SDL_SCANCODE_INSERT},      {0xD3, SDL_SCANCODE_DELETE},
};

// The same table indexed by SDL scancode; 0 where the key has no scan code.
constexpr std::array<int, SDL_NUM_SCANCODES> kScanCodeOf = [] {
  std::array<int, SDL_NUM_SCANCODES> map{};
  for (const auto& [code, key] : kScanCodes) map[static_cast<size_t>(key)] = code;
  return map;
}();

// Whether a scan code is one of the table's.
constexpr std::array<bool, 256> kKnownScanCode = [] {
  std::array<bool, 256> known{};
  for (const auto& [code, key] : kScanCodes) known[static_cast<size_t>(code)] = true;
  return known;
}();

struct Input {
  SDL_Window* window = nullptr;
};

Input input;

void Key(const SDL_KeyboardEvent& key, bool down) {
  const SDL_Scancode code = key.keysym.scancode;
  if (code > SDL_SCANCODE_UNKNOWN && code < SDL_NUM_SCANCODES) {
    KitKeyChanged(kScanCodeOf[static_cast<size_t>(code)], down);
  }
}

void Handle(const SDL_Event& event) {
  if (event.type == SDL_QUIT) {
    WaylandEndIfLost();  // SDL's quit for a compositor that has gone is no user's
    KitQuitAsked();
    return;
  }
  if (event.type == SDL_SYSWMEVENT) {
    X11CheckDestroyed(event.syswm.msg);
    X11HeldKeys(event.syswm.msg, [](int scanCode, bool down) {
      if (kKnownScanCode[static_cast<size_t>(scanCode)]) KitKeyChanged(scanCode, down);
    });
    return;
  }
  if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) {
    Key(event.key, event.type == SDL_KEYDOWN);
    return;
  }
  if (event.type != SDL_WINDOWEVENT) return;
  switch (event.window.event) {
    case SDL_WINDOWEVENT_FOCUS_LOST:
      KitFocusChanged(false);
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      KitFocusChanged(true);
      break;
    case SDL_WINDOWEVENT_CLOSE:
      KitQuitAsked();
      break;
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_RESTORED:
      KitContentLost();
      break;
    case SDL_WINDOWEVENT_RESIZED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      KitWindowResized();
      break;
    default:
      break;
  }
}

// SDL gives the pointer in the window's own units, which on a high-DPI
// Wayland output are points, not pixels (a window of 800 x 600 points is
// 1600 x 1200 pixels at scale 2); the view maps pixels.
void ToPixels(SDL_Window* window, int* x, int* y) {
  int width = 0, height = 0, pixelWidth = 0, pixelHeight = 0;
  SDL_GetWindowSize(window, &width, &height);
  SDL_GetWindowSizeInPixels(window, &pixelWidth, &pixelHeight);
  if (width <= 0 || height <= 0 || (pixelWidth == width && pixelHeight == height)) return;
  *x = static_cast<int>(std::floor(*x * static_cast<double>(pixelWidth) / width));
  *y = static_cast<int>(std::floor(*y * static_cast<double>(pixelHeight) / height));
}

}  // namespace

void PumpStart(SDL_Window* window) {
  input.window = window;
  X11WatchWindow();
}

void PumpEnd() { input = Input{}; }

// On X11 the wait is on the display connection (x11.cpp says why not in
// SDL_WaitEvent there). A quit signal is looked at after the wait too.
void BackendPump(int waitMs) {
  SDL_Event event;
  bool got = SDL_PollEvent(&event);
  if (!got && waitMs > 0) {
    got = X11WaitForEvents(waitMs) ? SDL_PollEvent(&event) : SDL_WaitEventTimeout(&event, waitMs);
  }
  if (got) {
    Handle(event);
    while (SDL_PollEvent(&event)) Handle(event);
  }
  if (ProcessQuitSignalled()) KitQuitAsked();
}

// On Wayland SDL asks for the pointer's new image and sends the request only
// at its next event pump: sent at once, the change shows while the program
// has not called ProcessMessage yet, as it does on X11.
void BackendShowCursor(bool show) {
  SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
  WaylandFlush();
}

bool BackendPointer(bool assumeOver, int* x, int* y) {
  SDL_Window* window = input.window;
  if (assumeOver || SDL_GetMouseFocus() == window) {
    SDL_GetMouseState(x, y);
    ToPixels(window, x, y);
    return true;
  }
  // Not over the window: SDL keeps the last inside position, which must not
  // be reported. The global position serves when it lies outside the
  // window; otherwise (another window on top, or no global position) there
  // is none.
  int globalX = 0, globalY = 0, windowX = 0, windowY = 0, lastX = 0, lastY = 0;
  SDL_GetGlobalMouseState(&globalX, &globalY);
  // A driver that cannot tell the global position (dummy, offscreen) answers
  // with that last position in the window instead: no position at all.
  SDL_GetMouseState(&lastX, &lastY);
  if (globalX == lastX && globalY == lastY) return false;
  int width = 0, height = 0;
  SDL_GetWindowPosition(window, &windowX, &windowY);
  SDL_GetWindowSize(window, &width, &height);
  *x = globalX - windowX;
  *y = globalY - windowY;
  if (*x >= 0 && *y >= 0 && *x < width && *y < height) return false;
  ToPixels(window, x, y);
  return true;
}
