// The stimuli on a Linux kit on a Wayland compositor (the headless sway of
// tests/wayland/session.sh), through the compositor alone, so that they hold
// whichever Linux kit is linked and takes Wayland: keys by evdev code from
// the Wayland tests' virtual keyboard, the pointer moved with sway's
// "seat - cursor set", the close box as sway's "kill" (the toplevel's
// close), the focus moved to a window of this adapter's own and back, and
// the window's pixels read back as the compositor shows them (grim). The
// kit's window is found in sway's tree by this process's pid: the other
// window is another process's (wayland_window.c).
//
// A compositor keeps a client's last frame itself and never loses it: what
// it has for a window to show again is a configure, which the client
// answers with a frame. Content lost is one that changes nothing (the
// window tiled and floated again in one command).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "child_process.h"
#include "image.h"
#include "stimulus.h"
#include "timing.h"
#include "wldriver.h"

namespace stimulus {
namespace {

// The evdev code of the key in each scan code's place on a PC keyboard,
// written out here rather than taken from the kit, whose own table is what
// is tested.
constexpr struct {
  int scanCode;
  int evdev;
} kKeys[] = {
    {0x01, KEY_ESC},      {0x02, KEY_1},         {0x0B, KEY_0},        {0x10, KEY_Q},
    {0x1C, KEY_ENTER},    {0x1D, KEY_LEFTCTRL},  {0x1E, KEY_A},        {0x2A, KEY_LEFTSHIFT},
    {0x2C, KEY_Z},        {0x38, KEY_LEFTALT},   {0x39, KEY_SPACE},    {0x3B, KEY_F1},
    {0x3C, KEY_F2},       {0x44, KEY_F10},       {0x48, KEY_KP8},      {0x57, KEY_F11},
    {0x58, KEY_F12},      {0x9C, KEY_KPENTER},   {0x9D, KEY_RIGHTCTRL}, {0xB8, KEY_RIGHTALT},
    {0xC8, KEY_UP},       {0xCB, KEY_LEFT},      {0xCD, KEY_RIGHT},    {0xD0, KEY_DOWN},
    {0xD3, KEY_DELETE},
};

// How long the compositor or the kit may take to do what was asked (show
// the kit's window, give it the focus): generous, for a loaded machine;
// reaching it fails the test.
constexpr int kWaitMs = 15000;

// The drawing area, the window's size at its first scale.
constexpr int kAreaWidth = 800, kAreaHeight = 600;

// The session's output at each desktop scale, and its layout's size: at 2,
// four times the pixels, so that the window (800 x 600 in layout units,
// 1600 x 1200 pixels) fits as it does at 1.
constexpr struct {
  int scale;
  const char* mode;
  int layoutWidth, layoutHeight;
} kOutputs[] = {
    {1, "1024x768", 1024, 768},
    {2, "3840x2160", 1920, 1080},
};

struct Wayland {
  std::mutex lock;  // one stimulus at a time: Later's run on threads of their own
  bool tried = false;
  std::string failure;  // why the compositor is not there for stimuli, when it is not
  wldriver::Input input;
  child::Program other;  // wayland_window: the window that takes the focus
  int toOther = -1;      // its standard input, closed to end it
  bool held[256] = {};   // pressed here and not released yet, by scan code
  int scale = 1;
};

Wayland wayland;

const auto& Output() { return wayland.scale == 2 ? kOutputs[1] : kOutputs[0]; }

std::string OwnWindow() { return "[pid=" + std::to_string(getpid()) + "] "; }

bool ReadLine(int fd, std::string* line) {
  line->clear();
  char c = 0;
  while (read(fd, &c, 1) == 1) {
    if (c == '\n') return true;
    line->push_back(c);
  }
  return false;
}

// The other window, on a tile of its own: tiled, it stays under the kit's
// floating window, covering none of it.
bool StartOther() {
  int toOther = -1, fromOther = -1;
  if (!wldriver::StartPiped(WAYLAND_WINDOW_EXE, &wayland.other, &toOther, &fromOther)) {
    return false;
  }
  std::string answer;
  const bool shown = ReadLine(fromOther, &answer) && answer == "ok";
  close(fromOther);
  wayland.toOther = toOther;
  wldriver::View view;
  return shown && timing::WaitUntil([&] { return wldriver::FindView(wayland.other.pid, &view); },
                                    kWaitMs, 20);
}

// Where the pointer rests: over the middle of the kit's window (of the
// output, where sway centres a floating window, before it is shown), so
// that the kit has had the pointer's enter by the time CursorShown asks;
// and where it is parked while the window is read, over the other window,
// which shows no pointer.
void PointerToTheMiddle(const wldriver::View* view = nullptr) {
  const int x = view ? view->content.x + view->content.w / 2 : Output().layoutWidth / 2;
  const int y = view ? view->content.y + view->content.h / 2 : Output().layoutHeight / 2;
  EXPECT_TRUE(wldriver::MovePointer(x, y)) << "sway did not move the pointer";
}

void PointerParked() {
  EXPECT_TRUE(wldriver::MovePointer(Output().layoutWidth - 8, Output().layoutHeight - 8))
      << "sway did not move the pointer";
}

void Start() {
  wayland.tried = true;
  if (!std::getenv("WAYLAND_DISPLAY") || !std::getenv("SWAYSOCK")) {
    wayland.failure = "no sway to drive (WAYLAND_DISPLAY or SWAYSOCK unset): run under "
                      "tests/wayland/session.sh";
    return;
  }
  if (!wldriver::StartInput(VIRTUAL_INPUT_EXE, &wayland.input)) {
    wayland.failure = "no virtual keyboard and pointer in the compositor's seat";
    return;
  }
  // No key repeats itself: a key is down from its press to its release and
  // goes down once, however long the test takes between the two (a repeat
  // in the same ProcessMessage as the release would read as a tap).
  if (!wldriver::SwayCommand("input type:keyboard repeat_rate 0")) {
    wayland.failure = "sway did not switch its keyboards' repeat off";
    return;
  }
  if (!StartOther()) {
    wayland.failure = "the adapter's own window was not shown";
    return;
  }
  // Shown, the other window took the focus: the kit's window, if it is
  // there, gets it back.
  wldriver::View view;
  const bool shown = wldriver::FindView(getpid(), &view);
  if (shown) wldriver::SwayCommand(OwnWindow() + "focus");
  PointerToTheMiddle(shown ? &view : nullptr);
}

// Whether the compositor is there for a stimulus (called with the lock
// held); false, with the test failed and why, when it is not.
bool Ready() {
  if (!wayland.tried) Start();
  if (!wayland.failure.empty()) ADD_FAILURE() << wayland.failure;
  return wayland.failure.empty();
}

// The keyboard, the pointer and the other window are there before the
// first test starts the kit: a seat that gains a keyboard while the kit
// runs gives the kit's window its keyboard only at the kit's next pump, so
// keys sent before that would reach no one.
class Session : public testing::Environment {
 public:
  void SetUp() override {
    std::lock_guard<std::mutex> hold(wayland.lock);
    if (!wayland.tried) Start();
  }
};

testing::Environment* const kSession = testing::AddGlobalTestEnvironment(new Session);

// The kit's window as sway shows it, once it shows it (with the keyboard
// focus, when `focused`); false, with the test failed, when it does not in
// time.
bool KitView(wldriver::View* view, bool focused = false) {
  const bool found = timing::WaitUntil(
      [&] { return wldriver::FindView(getpid(), view) && (!focused || view->focused); }, kWaitMs,
      10);
  if (!found) {
    ADD_FAILURE() << (focused ? "the kit's window never had the keyboard focus"
                              : "sway shows no window of this process");
  }
  return found;
}

int EvdevCode(int scanCode) {
  for (const auto& key : kKeys) {
    if (key.scanCode == scanCode) return key.evdev;
  }
  ADD_FAILURE() << "no evdev code written here for scan code " << scanCode;
  return 0;
}

// A key goes down or up in the seat's keyboard; the compositor has sent it
// to the window with the focus once this returns.
void SendKey(int scanCode, bool down) {
  const int code = EvdevCode(scanCode);
  wldriver::View view;
  if (code == 0 || !KitView(&view, true)) return;
  EXPECT_TRUE(wldriver::Key(wayland.input, code, down) && wldriver::Sync(wayland.input))
      << "the virtual keyboard refused a key";
  wayland.held[scanCode & 0xFF] = down;
}

// The kit's window as the compositor shows it, at the output's pixels (the
// window's size times the scale), the pointer parked away from it.
bool Screenshot(Image* image) {
  wldriver::View view;
  if (!KitView(&view)) return false;
  PointerParked();
  const bool read = wldriver::Screenshot(view.content, image);
  PointerToTheMiddle(&view);
  if (!read) ADD_FAILURE() << "grim did not read the kit's window";
  return read;
}

uint32_t Rgb(uint32_t pixel) { return pixel & 0xFFFFFF; }

// The drawing area's pixels, one a drawing-area pixel (the top left of its
// block at a scale of 2).
std::vector<uint32_t> AreaPixels(int x, int y, int width, int height) {
  std::vector<uint32_t> pixels(size_t(width) * size_t(height), 0);
  Image image;
  if (!Screenshot(&image)) return pixels;
  const int scale = wayland.scale;
  if (image.width < kAreaWidth * scale || image.height < kAreaHeight * scale) {
    ADD_FAILURE() << "the kit's window shows " << image.width << " x " << image.height
                  << " pixels, not the drawing area's " << kAreaWidth * scale << " x "
                  << kAreaHeight * scale;
    return pixels;
  }
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      pixels[size_t(row) * size_t(width) + size_t(column)] =
          Rgb(PixelAt(image, (x + column) * scale, (y + row) * scale));
    }
  }
  return pixels;
}

}  // namespace

void PressKey(int scanCode) {
  std::lock_guard<std::mutex> hold(wayland.lock);
  if (Ready()) SendKey(scanCode, true);
}

void ReleaseKey(int scanCode) {
  std::lock_guard<std::mutex> hold(wayland.lock);
  if (Ready()) SendKey(scanCode, false);
}

void TapKey(int scanCode) {
  std::lock_guard<std::mutex> hold(wayland.lock);
  if (!Ready()) return;
  SendKey(scanCode, true);
  SendKey(scanCode, false);
}

// sway's "kill" closes a Wayland window as its close box does: the
// toplevel's close event.
void CloseWindow() {
  std::lock_guard<std::mutex> hold(wayland.lock);
  wldriver::View view;
  if (!Ready() || !KitView(&view)) return;
  EXPECT_TRUE(wldriver::SwayCommand(OwnWindow() + "kill")) << "sway did not close the window";
}

// What `kill` sends: the kit takes SIGTERM as a quit (and SIGINT, SIGHUP).
void AskToQuit() { ASSERT_EQ(kill(getpid(), SIGTERM), 0) << std::strerror(errno); }

// The focus moved to the adapter's own window. The keys held here are let
// go of meanwhile, while that window has the focus, as a user who has
// switched to another window lets go of them: the compositor's keyboard
// enter would give the kit's window the keys still held when the focus
// comes back. Released, they reach the window that has the focus, never
// the kit's.
void Deactivate() {
  std::lock_guard<std::mutex> hold(wayland.lock);
  wldriver::View view;
  if (!Ready() || !KitView(&view)) return;
  EXPECT_TRUE(wldriver::SwayCommand("[pid=" + std::to_string(wayland.other.pid) + "] focus"))
      << "sway did not focus the adapter's window";
  for (int code = 0; code < 256; ++code) {
    if (!wayland.held[code]) continue;
    wayland.held[code] = false;
    EXPECT_TRUE(wldriver::Key(wayland.input, EvdevCode(code), false));
  }
  EXPECT_TRUE(wldriver::Sync(wayland.input));
}

// The focus given back to the kit's window, as sway gives it.
void Activate() {
  std::lock_guard<std::mutex> hold(wayland.lock);
  wldriver::View view;
  if (!Ready() || !KitView(&view)) return;
  EXPECT_TRUE(wldriver::SwayCommand(OwnWindow() + "focus")) << "sway did not focus the window";
}

bool ActivatingShowsAgain() { return false; }

// A configure that changes nothing: the window tiled and floated again in
// one command, which sway sends as one configure of the same size and
// state, the focus where it was. The compositor keeps what the window
// showed: nothing is wiped.
void Expose() {
  std::lock_guard<std::mutex> hold(wayland.lock);
  wldriver::View view;
  if (!Ready() || !KitView(&view)) return;
  EXPECT_TRUE(wldriver::SwayCommand(OwnWindow() + "floating disable; " + OwnWindow() +
                                    "floating enable"))
      << "sway did not configure the window";
}

uint32_t ShownPixel(int x, int y) {
  std::lock_guard<std::mutex> hold(wayland.lock);
  if (!Ready()) return 0;
  return AreaPixels(x, y, 1, 1)[0];
}

std::vector<uint32_t> ShownScreen() {
  std::lock_guard<std::mutex> hold(wayland.lock);
  if (!Ready()) return std::vector<uint32_t>(size_t(kAreaWidth) * kAreaHeight);
  return AreaPixels(0, 0, kAreaWidth, kAreaHeight);
}

std::vector<uint32_t> ShownWindow(int* width, int* height) {
  std::lock_guard<std::mutex> hold(wayland.lock);
  *width = *height = 0;
  Image image;
  if (!Ready() || !Screenshot(&image)) return {};
  *width = image.width;
  *height = image.height;
  for (uint32_t& pixel : image.pixels) pixel = Rgb(pixel);
  return image.pixels;
}

// The output's scale (its mode made as many times larger, so that the
// layout still holds the window): the kit is told by the output's scale
// event and the surface's enter, sent before sway answers the command. The
// window keeps its size in layout units.
void ShowAtScale(int scale) {
  std::lock_guard<std::mutex> hold(wayland.lock);
  if (!Ready()) return;
  ASSERT_TRUE(scale == 1 || scale == 2) << "no output written here for scale " << scale;
  wayland.scale = scale;
  ASSERT_TRUE(wldriver::SwayCommand(std::string("output * resolution ") + Output().mode +
                                    " scale " + std::to_string(scale)))
      << "sway did not scale its output by " << scale;
  wldriver::View view;
  if (!KitView(&view)) return;
  PointerToTheMiddle(&view);
  EXPECT_EQ(view.content.w, kAreaWidth) << "the window's width in layout units at scale " << scale;
  EXPECT_EQ(view.content.h, kAreaHeight)
      << "the window's height in layout units at scale " << scale;
}

// The kit sends a frame's damaged rectangles alone, as the surface's damage.
bool SendsRectangles() { return true; }

// The compositor holds no commit back, and with pacing off the kit waits for
// no frame callback.
bool FlipsWaitForTheNextFrame() { return false; }

// The pointer's image as the compositor draws it over the kit's window:
// the pixels around the pointer, read with the pointer there and with it
// moved elsewhere in the same window (no leave, no enter: the image is
// still the one the kit set), differ where it is drawn.
bool CursorShown() {
  std::lock_guard<std::mutex> hold(wayland.lock);
  wldriver::View view;
  if (!Ready() || !KitView(&view)) return false;
  const int x = view.content.x + view.content.w / 2, y = view.content.y + view.content.h / 2;
  // The image's extent from its hot spot, as wayland_test.cpp leaves it out.
  const wldriver::Rect around = {x - 8, y - 8, 48, 48};
  Image with, without;
  EXPECT_TRUE(wldriver::MovePointer(x, y));
  const bool readWith = wldriver::Screenshot(around, &with);
  EXPECT_TRUE(wldriver::MovePointer(x - view.content.w / 4, y - view.content.h / 4));
  const bool readWithout = wldriver::Screenshot(around, &without);
  EXPECT_TRUE(wldriver::MovePointer(x, y));
  if (!readWith || !readWithout || with.pixels.size() != without.pixels.size()) {
    ADD_FAILURE() << "grim did not read the pixels around the pointer";
    return false;
  }
  for (size_t i = 0; i < with.pixels.size(); ++i) {
    if (Rgb(with.pixels[i]) != Rgb(without.pixels[i])) return true;
  }
  return false;
}

}  // namespace stimulus
