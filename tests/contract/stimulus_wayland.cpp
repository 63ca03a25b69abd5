// The stimuli on a Linux kit run as a Wayland client, through a headless
// sway alone (tests/wayland/session.sh), whatever kit is linked: keys from
// the tests' virtual keyboard (tests/wayland/virtual_input), the focus moved
// to another client's window and back, the window closed by the compositor,
// the output's scale changed, and the window's pixels read back from the
// compositor's output with grim. The kit's window is found as the view of
// this process.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <utility>

#include "child_process.h"
#include "image.h"
#include "kit_test.h"
#include "stimulus.h"
#include "timing.h"
#include "wldriver.h"

namespace stimulus {
namespace {

// How long the compositor may take to show, focus or take a change.
constexpr int kWaitMs = 10000;

// The evdev code of the key in each scan code's place on a PC keyboard,
// written out here rather than taken from the kit, whose own table is what
// is tested.
constexpr std::pair<int, int> kKeys[] = {
    {0x01, 1},   {0x02, 2},   {0x0B, 11},  {0x10, 16},  {0x1C, 28},  {0x1D, 29},  {0x1E, 30},
    {0x2A, 42},  {0x2C, 44},  {0x38, 56},  {0x39, 57},  {0x3B, 59},  {0x3C, 60},  {0x44, 68},
    {0x48, 72},  {0x57, 87},  {0x58, 88},  {0x9C, 96},  {0x9D, 97},  {0xB8, 100}, {0xC8, 103},
    {0xCB, 105}, {0xCD, 106}, {0xD0, 108}, {0xD3, 111},
};

// The output at each scale: at 2, one that holds the window twice over.
constexpr const char* kOutputAt[] = {nullptr, "resolution 1024x768 scale 1",
                                     "resolution 3840x2160 scale 2"};

struct Driver {
  std::mutex lock;  // the stimuli may come from Later's threads
  wldriver::Input input;
  bool inputStarted = false;
  child::Program other;
  bool held[256] = {};  // keys the virtual keyboard holds down
  int scale = 1;
  bool pointerOver = false;  // put over the kit's window by CursorShown
};

Driver driver;

bool FindKit(wldriver::View* view) { return wldriver::FindView(getpid(), view); }

// Waits until sway shows the kit's window with the focus or without it.
bool AwaitKit(bool focused, wldriver::View* view) {
  return timing::WaitUntil([&] { return FindKit(view) && view->focused == focused; }, kWaitMs,
                           20);
}

bool EnsureInput() {
  if (!driver.inputStarted) {
    driver.inputStarted = wldriver::StartInput(VIRTUAL_INPUT_EXE, &driver.input);
  }
  return driver.inputStarted;
}

// Where the pointer is put over the kit's floating window, centred on the
// 1024 x 768 output, and off it, at any scale; the fewest pixels of an
// image of it.
constexpr int kPointerX = 512, kPointerY = 384;
constexpr int kOffX = 1, kOffY = 1;
constexpr int kImagePixels = 20;

// Another client's window, to take the focus from the kit's: weston's
// flower, which reads no keys (a key held as it gets the focus must not end
// it). sway tiles it, under the kit's floating window.
constexpr const char* kOtherClient = "weston-flower";

bool EnsureOther() {
  if (child::IsRunning(driver.other)) return true;
  if (!child::StartHelper({kOtherClient}, &driver.other)) return false;
  wldriver::View other;
  return timing::WaitUntil([&] { return wldriver::FindView(driver.other.pid, &other); }, kWaitMs,
                           20);
}

// The keyboard and pointer, and the other window, before the first kit
// starts: a seat that gains its keyboard later announces it to the kit's
// window only after the first key has gone by.
class Devices : public testing::Environment {
 public:
  void SetUp() override {
    ASSERT_TRUE(EnsureInput()) << "no virtual keyboard (run under tests/wayland/session.sh)";
    ASSERT_TRUE(EnsureOther()) << "the other window did not show";
    ASSERT_TRUE(wldriver::MovePointer(kOffX, kOffY));
  }
  void TearDown() override {
    child::Stop(&driver.other, kWaitMs);
    wldriver::StopInput(&driver.input);
  }
};

const testing::Environment* const kDevices = testing::AddGlobalTestEnvironment(new Devices);

int EvdevOf(int scanCode) {
  for (const auto& [code, evdev] : kKeys) {
    if (code == scanCode) return evdev;
  }
  return 0;
}

// A key through the virtual keyboard, to the window that has the focus: the
// kit's, once sway has given it the focus. Returns once sway has taken it
// (and sent it on).
void SendKey(int scanCode, bool down) {
  std::lock_guard<std::mutex> hold(driver.lock);
  const int evdev = EvdevOf(scanCode);
  ASSERT_NE(evdev, 0) << "no evdev code written here for scan code " << scanCode;
  ASSERT_TRUE(EnsureInput()) << "no virtual keyboard (run under tests/wayland/session.sh)";
  wldriver::View view;
  ASSERT_TRUE(AwaitKit(true, &view)) << "the kit's window never had the focus";
  ASSERT_TRUE(wldriver::Key(driver.input, evdev, down));
  // sway sends the key on to the kit's window with its answer to the
  // keyboard; one more answer, a turn of sway's loop later, comes only once
  // that was written to the window's connection.
  ASSERT_TRUE(wldriver::Sync(driver.input));
  driver.held[scanCode & 0xFF] = down;
}

// The window's content as sway shows it, at the output's pixels, the
// pointer (and its image) moved off it first.
bool ReadKit(Image* image) {
  if (driver.pointerOver) {
    if (!wldriver::MovePointer(kOffX, kOffY)) return false;
    driver.pointerOver = false;
  }
  wldriver::View view;
  return FindKit(&view) && wldriver::Screenshot(view.content, image);
}

std::vector<uint32_t> Rgb(const Image& image) {
  std::vector<uint32_t> pixels = image.pixels;
  for (uint32_t& p : pixels) p &= 0xFFFFFF;
  return pixels;
}

}  // namespace

void PressKey(int scanCode) { SendKey(scanCode, true); }
void ReleaseKey(int scanCode) { SendKey(scanCode, false); }
void TapKey(int scanCode) {
  PressKey(scanCode);
  ReleaseKey(scanCode);
}

void CloseWindow() {
  ASSERT_TRUE(wldriver::SwayCommand("[pid=" + std::to_string(getpid()) + "] kill"));
}

void AskToQuit() { ASSERT_EQ(kill(getpid(), SIGTERM), 0); }

// Another client's window takes the focus; keys held go up there, as a
// user's fingers leave them while that window has the focus.
void Deactivate() {
  std::lock_guard<std::mutex> hold(driver.lock);
  wldriver::View kit;
  ASSERT_TRUE(FindKit(&kit)) << "sway shows no window of the kit's";
  ASSERT_TRUE(EnsureOther()) << "the other window did not show";
  ASSERT_TRUE(wldriver::SwayCommand("[pid=" + std::to_string(driver.other.pid) + "] focus"));
  ASSERT_TRUE(AwaitKit(false, &kit)) << "the kit's window kept the focus";
  for (int code = 0; code < 256; ++code) {
    if (!driver.held[code]) continue;
    ASSERT_TRUE(wldriver::Key(driver.input, EvdevOf(code), false));
    driver.held[code] = false;
  }
  // The kit's window told it is no longer active, as the key releases were
  // sent: a turn of sway's loop later.
  ASSERT_TRUE(wldriver::Sync(driver.input));
}

void Activate() {
  std::lock_guard<std::mutex> hold(driver.lock);
  ASSERT_TRUE(wldriver::SwayCommand("[pid=" + std::to_string(getpid()) + "] focus"));
  wldriver::View kit;
  ASSERT_TRUE(AwaitKit(true, &kit)) << "the kit's window did not get the focus back";
  ASSERT_TRUE(wldriver::Sync(driver.input));
}

bool ActivatingShowsAgain() { return false; }

// A Wayland compositor keeps what a window showed, covered or not, and
// never asks a client to show it again: there is no expose to send.
void Expose() { ADD_FAILURE() << "a Wayland compositor has no expose to send"; }

uint32_t ShownPixel(int x, int y) {
  Image image;
  if (!ReadKit(&image) || x >= image.width || y >= image.height) {
    ADD_FAILURE() << "cannot read the kit's window";
    return 0;
  }
  return image.pixels[size_t(y) * size_t(image.width) + size_t(x)] & 0xFFFFFF;
}

std::vector<uint32_t> ShownScreen() {
  Image image;
  if (!ReadKit(&image) || image.width != 800 || image.height != 600) {
    ADD_FAILURE() << "cannot read the kit's window at 800 x 600 (read " << image.width << " x "
                  << image.height << ")";
    return std::vector<uint32_t>(800 * 600);
  }
  return Rgb(image);
}

std::vector<uint32_t> ShownWindow(int* width, int* height) {
  Image image;
  *width = *height = 0;
  if (!ReadKit(&image)) {
    ADD_FAILURE() << "cannot read the kit's window";
    return {};
  }
  *width = image.width;
  *height = image.height;
  return Rgb(image);
}

// The output's scale, as a desktop at that scale has it: the window stays
// 800 x 600 in the layout's units, and is read at the output's pixels.
void ShowAtScale(int scale) {
  ASSERT_TRUE(scale == 1 || scale == 2) << "scale " << scale;
  ASSERT_TRUE(wldriver::SwayCommand(std::string("output HEADLESS-1 ") + kOutputAt[scale]));
  driver.scale = scale;
  Image image;
  EXPECT_TRUE(timing::WaitUntil(
      [&] { return ReadKit(&image) && image.width == 800 * scale && image.height == 600 * scale; },
      kWaitMs, 20))
      << "the window at scale " << scale << " reads " << image.width << " x " << image.height;
}

bool SendsRectangles() { return true; }

bool FlipsWaitForTheNextFrame() { return false; }

// The pointer put over the kit's window (and left there until the window's
// pixels are read), where sway draws the image the window set, or none:
// what the screen shows there against what the kit drew (its back screen,
// the same pixels at a scale of 1). The window sets its image once it has
// taken the pointer's entering, which ShowMouseCursor does first.
bool CursorShown() {
  std::lock_guard<std::mutex> hold(driver.lock);
  if (!driver.pointerOver) {
    EXPECT_TRUE(wldriver::MovePointer(kPointerX, kPointerY));
    driver.pointerOver = true;
  }
  EXPECT_TRUE(wldriver::Sync(driver.input));  // the kit's requests so far taken
  wldriver::View kit;
  Image shown;
  if (!FindKit(&kit) || !wldriver::Screenshot(kit.content, &shown) || shown.width != 800 ||
      shown.height != 600) {
    ADD_FAILURE() << "cannot read the kit's window at 800 x 600";
    return false;
  }
  std::vector<uint32_t> drawn(800 * 600);
  if (KitReadPixels(0, 0, 800, 600, drawn.data()) != 0) {
    ADD_FAILURE() << "cannot read the kit's back screen";
    return false;
  }
  // The pointer's hot spot and the image's extent from it.
  const int x0 = kPointerX - kit.content.x, y0 = kPointerY - kit.content.y;
  int differing = 0;
  for (int y = y0 - 4; y < y0 + 32; ++y) {
    for (int x = x0 - 4; x < x0 + 32; ++x) {
      if (x < 0 || y < 0 || x >= 800 || y >= 600) continue;
      const size_t i = size_t(y) * 800 + size_t(x);
      differing += (shown.pixels[i] & 0xFFFFFF) != (drawn[i] & 0xFFFFFF);
    }
  }
  return differing >= kImagePixels;
}

}  // namespace stimulus
