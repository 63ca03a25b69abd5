// The seat: keys by evdev code, the pointer over the window, and its image
// from the cursor theme (see wayland.h).
//
// Keys are read by their place on the keyboard, whatever the layout: the
// compositor's evdev codes, mapped to the kit's PC scan codes (set 1, 0x80
// added for an extended key). The keymap the compositor sends is not
// needed, so not read.
#include <linux/input-event-codes.h>
#include <unistd.h>
#include <wayland-cursor.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "core/log.h"
#include "core/reports.h"
#include "unix/window_system.h"
#include "wayland/wayland.h"

namespace wayland {
namespace {

// Evdev codes and the PC scan code of the key in the same place.
constexpr std::pair<int, int> kScanCodes[] = {
    {KEY_ESC, 0x01},        {KEY_1, 0x02},          {KEY_2, 0x03},
    {KEY_3, 0x04},          {KEY_4, 0x05},          {KEY_5, 0x06},
    {KEY_6, 0x07},          {KEY_7, 0x08},          {KEY_8, 0x09},
    {KEY_9, 0x0A},          {KEY_0, 0x0B},          {KEY_MINUS, 0x0C},
    {KEY_EQUAL, 0x0D},      {KEY_BACKSPACE, 0x0E},  {KEY_TAB, 0x0F},
    {KEY_Q, 0x10},          {KEY_W, 0x11},          {KEY_E, 0x12},
    {KEY_R, 0x13},          {KEY_T, 0x14},          {KEY_Y, 0x15},
    {KEY_U, 0x16},          {KEY_I, 0x17},          {KEY_O, 0x18},
    {KEY_P, 0x19},          {KEY_LEFTBRACE, 0x1A},  {KEY_RIGHTBRACE, 0x1B},
    {KEY_ENTER, 0x1C},      {KEY_LEFTCTRL, 0x1D},   {KEY_A, 0x1E},
    {KEY_S, 0x1F},          {KEY_D, 0x20},          {KEY_F, 0x21},
    {KEY_G, 0x22},          {KEY_H, 0x23},          {KEY_J, 0x24},
    {KEY_K, 0x25},          {KEY_L, 0x26},          {KEY_SEMICOLON, 0x27},
    {KEY_APOSTROPHE, 0x28}, {KEY_GRAVE, 0x29},      {KEY_LEFTSHIFT, 0x2A},
    {KEY_BACKSLASH, 0x2B},  {KEY_Z, 0x2C},          {KEY_X, 0x2D},
    {KEY_C, 0x2E},          {KEY_V, 0x2F},          {KEY_B, 0x30},
    {KEY_N, 0x31},          {KEY_M, 0x32},          {KEY_COMMA, 0x33},
    {KEY_DOT, 0x34},        {KEY_SLASH, 0x35},      {KEY_RIGHTSHIFT, 0x36},
    {KEY_KPASTERISK, 0x37}, {KEY_LEFTALT, 0x38},    {KEY_SPACE, 0x39},
    {KEY_CAPSLOCK, 0x3A},   {KEY_F1, 0x3B},         {KEY_F2, 0x3C},
    {KEY_F3, 0x3D},         {KEY_F4, 0x3E},         {KEY_F5, 0x3F},
    {KEY_F6, 0x40},         {KEY_F7, 0x41},         {KEY_F8, 0x42},
    {KEY_F9, 0x43},         {KEY_F10, 0x44},        {KEY_NUMLOCK, 0x45},
    {KEY_SCROLLLOCK, 0x46}, {KEY_KP7, 0x47},        {KEY_KP8, 0x48},
    {KEY_KP9, 0x49},        {KEY_KPMINUS, 0x4A},    {KEY_KP4, 0x4B},
    {KEY_KP5, 0x4C},        {KEY_KP6, 0x4D},        {KEY_KPPLUS, 0x4E},
    {KEY_KP1, 0x4F},        {KEY_KP2, 0x50},        {KEY_KP3, 0x51},
    {KEY_KP0, 0x52},        {KEY_KPDOT, 0x53},      {KEY_F11, 0x57},
    {KEY_F12, 0x58},        {KEY_KPENTER, 0x9C},    {KEY_RIGHTCTRL, 0x9D},
    {KEY_KPSLASH, 0xB5},    {KEY_RIGHTALT, 0xB8},   {KEY_HOME, 0xC7},
    {KEY_UP, 0xC8},         {KEY_PAGEUP, 0xC9},     {KEY_LEFT, 0xCB},
    {KEY_RIGHT, 0xCD},      {KEY_END, 0xCF},        {KEY_DOWN, 0xD0},
    {KEY_PAGEDOWN, 0xD1},   {KEY_INSERT, 0xD2},     {KEY_DELETE, 0xD3},
};

constexpr int kEvdevCodes = 256;

// The same table indexed by evdev code; 0 where the key has no scan code.
constexpr std::array<int, kEvdevCodes> kScanCodeOf = [] {
  std::array<int, kEvdevCodes> map{};
  for (const auto& [evdev, code] : kScanCodes) map[static_cast<size_t>(evdev)] = code;
  return map;
}();

// The pointer's image: the theme's arrow, at the size XCURSOR_SIZE asks
// (else the usual 24) times the output's scale.
constexpr int kDefaultCursorSize = 24;
constexpr const char* kCursorNames[] = {"left_ptr", "default"};

struct Input {
  wl_keyboard* keyboard = nullptr;
  wl_pointer* pointer = nullptr;

  bool over = false;    // the pointer is on the window's surface
  bool known = false;   // a position was ever given
  double x = 0, y = 0;  // surface units
  uint32_t enterSerial = 0;
  bool showCursor = true;

  wl_cursor_theme* theme = nullptr;
  int themeScale = 0;  // the scale the theme was loaded at
  wl_surface* cursorSurface = nullptr;
  wl_cursor_image* cursorImage = nullptr;
  bool themeSaid = false;
};

Input input;

// wl_keyboard.release and wl_pointer.release came with the seat's version 3.
void Release(wl_keyboard* keyboard) {
  Connection().seatVersion >= 3 ? wl_keyboard_release(keyboard) : wl_keyboard_destroy(keyboard);
}

void Release(wl_pointer* pointer) {
  Connection().seatVersion >= 3 ? wl_pointer_release(pointer) : wl_pointer_destroy(pointer);
}

void Key(int evdev, bool down) {
  if (evdev > 0 && evdev < kEvdevCodes)
    ReportKeyChanged(kScanCodeOf[static_cast<size_t>(evdev)], down);
}

// ---- The pointer's image ----

// The scale the pointer's image is drawn at: the output's, rounded up.
int CursorScale() {
  int width = 0, height = 0, surfaceWidth = 0, surfaceHeight = 0;
  BufferSize(&width, &height);
  SurfaceSize(&surfaceWidth, &surfaceHeight);
  if (surfaceWidth <= 0 || width <= 0) return 1;
  return (width + surfaceWidth - 1) / surfaceWidth;
}

// Loaded at the first need, and again when the scale changes; libwayland-
// cursor falls back to its own arrow where no theme is installed.
bool LoadCursor() {
  const int scale = CursorScale();
  if (input.theme && input.themeScale == scale) return input.cursorImage != nullptr;
  if (input.theme) wl_cursor_theme_destroy(input.theme);
  input.theme = nullptr;
  input.cursorImage = nullptr;
  int size = kDefaultCursorSize;
  if (const char* asked = std::getenv("XCURSOR_SIZE")) {
    const int value = std::atoi(asked);
    if (value > 0) size = value;
  }
  input.theme = wl_cursor_theme_load(std::getenv("XCURSOR_THEME"), size * scale, Connection().shm);
  input.themeScale = scale;
  wl_cursor* cursor = nullptr;
  for (const char* name : kCursorNames) {
    if (input.theme && (cursor = wl_cursor_theme_get_cursor(input.theme, name))) break;
  }
  if (!cursor || cursor->image_count == 0) {
    KitErrorOnce(input.themeSaid, "cannot show the pointer: the cursor theme has no arrow");
    return false;
  }
  input.cursorImage = cursor->images[0];
  if (!input.cursorSurface) input.cursorSurface = wl_compositor_create_surface(Connection().compositor);
  wl_surface_set_buffer_scale(input.cursorSurface, scale);
  wl_surface_attach(input.cursorSurface, wl_cursor_image_get_buffer(input.cursorImage), 0, 0);
  wl_surface_damage(input.cursorSurface, 0, 0, INT32_MAX, INT32_MAX);
  wl_surface_commit(input.cursorSurface);
  return true;
}

// The image set for the window, or none, as the program asked.
void SetCursor() {
  if (!input.pointer || !input.over) return;
  if (input.showCursor && LoadCursor()) {
    const int scale = input.themeScale;
    wl_pointer_set_cursor(input.pointer, input.enterSerial, input.cursorSurface,
                          static_cast<int32_t>(input.cursorImage->hotspot_x) / scale,
                          static_cast<int32_t>(input.cursorImage->hotspot_y) / scale);
  } else {
    wl_pointer_set_cursor(input.pointer, input.enterSerial, nullptr, 0, 0);
  }
}

// ---- The pointer ----

void PointerEnter(void*, wl_pointer*, uint32_t serial, wl_surface* surface, wl_fixed_t x,
                  wl_fixed_t y) {
  if (surface != Surface()) return;
  input.over = input.known = true;
  input.enterSerial = serial;
  input.x = wl_fixed_to_double(x);
  input.y = wl_fixed_to_double(y);
  SetCursor();
}

void PointerLeave(void*, wl_pointer*, uint32_t, wl_surface*) { input.over = false; }

void PointerMotion(void*, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y) {
  input.x = wl_fixed_to_double(x);
  input.y = wl_fixed_to_double(y);
}

void PointerButton(void*, wl_pointer*, uint32_t, uint32_t, uint32_t, uint32_t) {}
void PointerAxis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {}
void PointerFrame(void*, wl_pointer*) {}
void PointerAxisSource(void*, wl_pointer*, uint32_t) {}
void PointerAxisStop(void*, wl_pointer*, uint32_t, uint32_t) {}
void PointerAxisDiscrete(void*, wl_pointer*, uint32_t, int32_t) {}

constexpr wl_pointer_listener kPointerListener = {
    PointerEnter, PointerLeave,      PointerMotion,   PointerButton,      PointerAxis,
    PointerFrame, PointerAxisSource, PointerAxisStop, PointerAxisDiscrete,
    nullptr};  // axis_value120: version 8, not asked for

// ---- The keyboard ----

void KeyboardKeymap(void*, wl_keyboard*, uint32_t, int32_t fd, uint32_t) { close(fd); }

// Keys held as the window gets the keyboard are down at once.
void KeyboardEnter(void*, wl_keyboard*, uint32_t, wl_surface*, wl_array* keys) {
  const auto* key = static_cast<const uint32_t*>(keys->data);
  for (size_t i = 0; i < keys->size / sizeof *key; ++i) Key(static_cast<int>(key[i]), true);
}

void KeyboardLeave(void*, wl_keyboard*, uint32_t, wl_surface*) {}

void KeyboardKey(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t key, uint32_t state) {
  Key(static_cast<int>(key), state == WL_KEYBOARD_KEY_STATE_PRESSED);
}

void KeyboardModifiers(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
void KeyboardRepeat(void*, wl_keyboard*, int32_t, int32_t) {}

constexpr wl_keyboard_listener kKeyboardListener = {KeyboardKeymap, KeyboardEnter, KeyboardLeave,
                                                    KeyboardKey,    KeyboardModifiers,
                                                    KeyboardRepeat};

// ---- The seat ----

void Capabilities(void*, wl_seat* seat, uint32_t caps) {
  const bool keyboard = caps & WL_SEAT_CAPABILITY_KEYBOARD;
  const bool pointer = caps & WL_SEAT_CAPABILITY_POINTER;
  if (keyboard && !input.keyboard) {
    input.keyboard = wl_seat_get_keyboard(seat);
    wl_keyboard_add_listener(input.keyboard, &kKeyboardListener, nullptr);
  } else if (!keyboard && input.keyboard) {
    Release(input.keyboard);
    input.keyboard = nullptr;
  }
  if (pointer && !input.pointer) {
    input.pointer = wl_seat_get_pointer(seat);
    // The pointer makes no reports: its events are the backend's own, taken
    // in any wait, so that the image is set as soon as it enters.
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(input.pointer), Connection().backendQueue);
    wl_pointer_add_listener(input.pointer, &kPointerListener, nullptr);
  } else if (!pointer && input.pointer) {
    Release(input.pointer);
    input.pointer = nullptr;
    input.over = false;
  }
}

void SeatName(void*, wl_seat*, const char*) {}

constexpr wl_seat_listener kSeatListener = {Capabilities, SeatName};

}  // namespace

void InputStart() { wl_seat_add_listener(Connection().seat, &kSeatListener, nullptr); }

void InputEnd() {
  if (input.keyboard) Release(input.keyboard);
  if (input.pointer) Release(input.pointer);
  if (input.cursorSurface) wl_surface_destroy(input.cursorSurface);
  if (input.theme) wl_cursor_theme_destroy(input.theme);
  input = Input{};
}

void InputScaleChanged() {
  if (input.theme && input.themeScale != CursorScale()) SetCursor();
}

// Surface units to buffer pixels, which the view maps.
bool Pointer(bool assumeOver, int* windowX, int* windowY) {
  if (!input.known || !(input.over || assumeOver)) return false;
  int width = 0, height = 0, surfaceWidth = 0, surfaceHeight = 0;
  BufferSize(&width, &height);
  SurfaceSize(&surfaceWidth, &surfaceHeight);
  if (surfaceWidth <= 0 || surfaceHeight <= 0) return false;
  *windowX = static_cast<int>(std::floor(input.x * width / surfaceWidth));
  *windowY = static_cast<int>(std::floor(input.y * height / surfaceHeight));
  return true;
}

// What the compositor said of the pointer so far is taken first: the image
// is set (or taken away) only for a pointer known to be over the window.
void ShowCursor(bool show) {
  input.showCursor = show;
  WaitBackendQueue(0);
  SetCursor();
  Flush();
}

}  // namespace wayland
