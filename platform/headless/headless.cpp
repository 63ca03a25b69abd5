// The headless backend: every window hook of core/backend.h, with no display
// at all. The kit's own tests run on it, and it is the skeleton a new port
// starts from: copy this file, keep the order, and replace what each hook
// does here with what it says a real platform does. Text and pictures are
// the Linux kit's (unix/text.cpp, unix/picture.cpp), shared as they are.
//
// A port is then: this file's hooks over its own platform; the text and
// picture hooks (the Linux kit's, or the platform's own as on Windows);
// a CMakeLists.txt like this folder's that builds them with the core's
// operations (add_kit_backend); and an adapter of the contract suite
// (tests/contract/stimulus_*.cpp) that drives it through the platform's
// own events, as stimulus_headless.cpp drives this one through its extras.
//
// The "display" is a struct in memory standing for the other side of a
// real platform's connection (an X server, a compositor, the system's
// window manager): the window's size, place and pixels, and a queue of
// messages that the test extras (kit_headless.h) fill from any thread, as
// a display sends them. The backend reads and writes it only under its
// lock, as a client would talk to its server.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "core/backend.h"
#include "core/log.h"
#include "core/reports.h"
#include "core/scale.h"
#include "core/view.h"
#include "headless/kit_headless.h"
#include "unix/picture.h"
#include "unix/process.h"

extern const unsigned char kWindowIcon[];
extern const unsigned long kWindowIconSize;

namespace {

// What the headless display runs at. A real platform asks its display
// (RandR, the output's mode, the monitor's).
constexpr int kRefreshHz = 60;

enum class MessageKind { Key, Close, Quit, Focus, Expose, Resize, Move, Pointer };

struct Message {
  MessageKind kind;
  int a = 0, b = 0;   // the scan code; the size; the place; the pointer's x, y
  bool flag = false;  // the key down; the focus gained; the pointer covered
};

// The other side: what a display server would hold for the kit's window.
struct Display {
  std::mutex lock;
  std::condition_variable arrived;  // a message was queued
  std::deque<Message> queue;
  int width = 1024, height = 768;  // the screen, and its work area
  double scale = 1;                // the desktop's
  bool open = false;               // the kit's window exists
  TestHeadlessWindowState window;
  std::vector<uint32_t> shown;  // the window's pixels, window.width x window.height
  // Where the pointer was last seen, as the messages said; unknown at first.
  bool pointerKnown = false;
  bool pointerCovered = false;
  int pointerX = 0, pointerY = 0;
};

Display display;

// The backend's own state: what a real backend keeps of its connection.
struct Headless {
  BackScreen backScreen;  // the back screen, the drawing area's size
};

Headless headless;

const char* ProgramName() {
#ifdef __GLIBC__
  if (program_invocation_short_name && *program_invocation_short_name) {
    return program_invocation_short_name;
  }
#endif
  return "practice";
}

void Send(const Message& message) {
  {
    std::lock_guard<std::mutex> hold(display.lock);
    if (!display.open) return;  // no window: nobody to send it to
    display.queue.push_back(message);
  }
  display.arrived.notify_one();
}

// The drawing-area pixel shown at each window pixel of the view's place,
// the same mapping the pointer is read back through (core/view.h): at a
// whole-number scale a block of that size a pixel. A real platform scales
// smoothly at a fractional scale (its GPU, or a linear stretch); nearest
// keeps every pixel here one a test can compute exactly.
void CopyScaled(const Rect& windowRect) {
  const int width = display.window.width;
  for (int y = windowRect.y; y < windowRect.y + windowRect.h; ++y) {
    for (int x = windowRect.x; x < windowRect.x + windowRect.w; ++x) {
      int areaX = 0, areaY = 0;
      ViewWindowToArea(x, y, &areaX, &areaY);
      areaX = std::clamp(areaX, 0, headless.backScreen.width - 1);
      areaY = std::clamp(areaY, 0, headless.backScreen.height - 1);
      display.shown[size_t(y) * size_t(width) + size_t(x)] =
          headless.backScreen
              .pixels[size_t(areaY) * size_t(headless.backScreen.pitch) + size_t(areaX)];
    }
  }
}

// A window rectangle cut to the window (a resize not heard of yet).
Rect InWindow(Rect r) {
  const int right = std::min(r.x + r.w, display.window.width);
  const int bottom = std::min(r.y + r.h, display.window.height);
  r.x = std::max(r.x, 0);
  r.y = std::max(r.y, 0);
  r.w = std::max(right - r.x, 0);
  r.h = std::max(bottom - r.y, 0);
  return r;
}

void Handle(const Message& m) {
  switch (m.kind) {
    case MessageKind::Key:
      ReportKeyChanged(m.a, m.flag);
      break;
    case MessageKind::Close:
    case MessageKind::Quit:
      ReportQuitAsked();
      break;
    case MessageKind::Focus:
      ReportFocusChanged(m.flag);
      break;
    case MessageKind::Expose:
      ReportContentLost();
      break;
    case MessageKind::Resize:
      ReportWindowResized();
      break;
    case MessageKind::Move:
      break;  // the window's place on the display changes nothing it shows
    case MessageKind::Pointer: {
      std::lock_guard<std::mutex> hold(display.lock);
      display.pointerKnown = true;
      display.pointerX = m.a;
      display.pointerY = m.b;
      display.pointerCovered = m.flag;
      break;
    }
  }
}

}  // namespace

// ---- The window ----

// A real platform connects to its display here, says in one line why it
// cannot (no display, refused, a screen it cannot draw on), and makes the
// window: titled with the program's name, its class and icon set, of a
// fixed size (the drawing area times the desktop's scale, within the work
// area) or full screen, then shown. It makes the back screen too.
bool BackendStart(const KitConfig& config) {
  ProcessPrepare();  // descriptors and signals, before any file is opened
  auto* pixels = static_cast<uint32_t*>(
      std::calloc(size_t(config.width) * size_t(config.height), sizeof(uint32_t)));  // black
  if (!pixels) {
    KitError("cannot make the back screen: out of memory");
    ProcessEnd();
    return false;
  }
  headless.backScreen = BackScreen{pixels, config.width, config.height, config.width};
  DecodedPicture icon;
  const bool iconDecoded =
      DecodeBuiltInPng(kWindowIcon, kWindowIconSize, "the window's icon", &icon);  // said if not
  std::lock_guard<std::mutex> hold(display.lock);
  TestHeadlessWindowState& window = display.window;
  window = TestHeadlessWindowState{};
  window.fullScreen = !config.windowed;
  if (window.fullScreen) {
    window.width = display.width;
    window.height = display.height;
  } else {
    WindowSizeForScale(display.scale, config.width, config.height, display.width, display.height,
                       &window.width, &window.height);
    window.x = (display.width - window.width) / 2;  // centred
    window.y = (display.height - window.height) / 2;
  }
  window.title = ProgramName();
  if (iconDecoded) {
    window.iconWidth = icon.width;  // a real platform hands the pixels on
    window.iconHeight = icon.height;
    std::free(icon.pixels);
  }
  window.cursorShown = true;
  window.shown = true;
  display.shown.assign(size_t(window.width) * size_t(window.height), 0xFF000000u);
  display.queue.clear();  // a new window has heard nothing yet
  display.pointerKnown = false;
  display.open = true;
  return true;
}

// A real platform destroys the window and closes its connection here.
void BackendEnd() {
  {
    std::lock_guard<std::mutex> hold(display.lock);
    display.open = false;
    display.queue.clear();
    display.shown.clear();
    display.window = TestHeadlessWindowState{};
  }
  std::free(headless.backScreen.pixels);
  headless = Headless{};
  ProcessEnd();
}

// ---- The back screen and the flip ----

// A real platform may hand out memory the display reads from directly (a
// shared-memory image, a buffer of the compositor's).
BackScreen BackendBackScreen() {
  return headless.backScreen;
}

// A real platform gives the size it last heard of (a configure message),
// in pixels, not in the desktop's points.
void BackendWindowSize(int* width, int* height) {
  std::lock_guard<std::mutex> hold(display.lock);
  *width = display.window.width;
  *height = display.window.height;
}

// A real platform that scales on the display's side (a GPU, a viewport)
// sets its scaling here; the headless one scales as it copies.
void BackendPlaced() {}

// Rectangles are copied by whole-number scales only; a smooth scale's
// frames are sent whole.
bool BackendRectsAtAnyScale() { return false; }

// A real platform copies the back screen into the window (scaled between
// bars where the view says) and sends it: ShmPutImage, wl_surface_commit.
long BackendPresentWhole() {
  std::lock_guard<std::mutex> hold(display.lock);
  const int width = display.window.width, height = display.window.height;
  if (ViewOneToOne()) {
    const int rows = std::min(height, headless.backScreen.height);
    const int columns = std::min(width, headless.backScreen.width);
    for (int y = 0; y < rows; ++y) {
      std::memcpy(&display.shown[size_t(y) * size_t(width)],
                  headless.backScreen.pixels + size_t(y) * size_t(headless.backScreen.pitch),
                  size_t(columns) * sizeof(uint32_t));
    }
  } else {
    std::fill(display.shown.begin(), display.shown.end(), 0xFF000000u);  // the bars
    CopyScaled(InWindow(ViewPlace().rect));
  }
  return long(width) * height;
}

// Only the damaged rectangles, each scaled by the view's whole number: a
// real platform sends just those (damage, a clip list), so that a hover
// change costs its box and not the window.
long BackendPresentRects(const Rect* rects, int count) {
  std::lock_guard<std::mutex> hold(display.lock);
  const Rect& place = ViewPlace().rect;
  const int scale = std::max(place.w / std::max(headless.backScreen.width, 1), 1);
  long pixels = 0;
  for (int i = 0; i < count; ++i) {
    const Rect scaled{place.x + rects[i].x * scale, place.y + rects[i].y * scale,
                      rects[i].w * scale, rects[i].h * scale};
    CopyScaled(InWindow(scaled));
    pixels += long(scaled.w) * scaled.h;
  }
  return pixels;
}

// A real platform asks its display; 0 when it does not say.
int BackendRefreshHz() { return kRefreshHz; }

// A real platform sleeps here too, unless its present already waited for
// the display's frame (a frame callback, vsync).
void BackendSleep(long long nanoseconds) {
  if (nanoseconds <= 0) return;
  std::this_thread::sleep_for(std::chrono::nanoseconds(nanoseconds));
}

// ---- Messages and the pointer ----

// A real platform reads its connection's messages here (waiting on its
// descriptor with poll when asked to wait) and reports those that matter
// through core/reports.h. Each is handled outside the lock: a report may
// call back into the hooks above.
void BackendPump(int waitMs) {
  std::unique_lock<std::mutex> hold(display.lock);
  if (waitMs > 0 && display.queue.empty()) {
    display.arrived.wait_for(hold, std::chrono::milliseconds(waitMs),
                             [] { return !display.queue.empty(); });
  }
  while (!display.queue.empty()) {
    const Message message = display.queue.front();
    display.queue.pop_front();
    hold.unlock();
    Handle(message);
    hold.lock();
  }
  hold.unlock();
  if (ProcessQuitSignalled()) ReportQuitAsked();
}

// A real platform asks where the pointer is, or keeps what its enter,
// leave and motion messages said. Over another window there is no position
// to give, unless a test asks for the pointer to count as over the kit's.
bool BackendPointer(bool assumeOver, int* windowX, int* windowY) {
  std::lock_guard<std::mutex> hold(display.lock);
  *windowX = display.pointerX;
  *windowY = display.pointerY;
  if (assumeOver) return true;
  return display.pointerKnown && !display.pointerCovered;
}

// A real platform sets the window's cursor, or an empty one.
void BackendShowCursor(bool show) {
  std::lock_guard<std::mutex> hold(display.lock);
  display.window.cursorShown = show;
}

// ---- The test extras (kit_headless.h) ----

void TestHeadlessSetDisplay(int width, int height, double scale) {
  std::lock_guard<std::mutex> hold(display.lock);
  display.width = width;
  display.height = height;
  display.scale = scale;
}

void TestHeadlessKey(int scanCode, bool down) {
  Send({MessageKind::Key, scanCode, 0, down});
}
void TestHeadlessClose() {
  Send({MessageKind::Close});
}
void TestHeadlessQuit() {
  Send({MessageKind::Quit});
}
void TestHeadlessFocus(bool active) {
  Send({MessageKind::Focus, 0, 0, active});
}
void TestHeadlessExpose() {
  Send({MessageKind::Expose});
}

void TestHeadlessResize(int width, int height) {
  {
    std::lock_guard<std::mutex> hold(display.lock);
    if (!display.open) return;
    display.window.width = width;
    display.window.height = height;
    display.shown.assign(size_t(width) * size_t(height), 0xFF000000u);
  }
  Send({MessageKind::Resize, width, height});
}

void TestHeadlessMove(int x, int y) {
  {
    std::lock_guard<std::mutex> hold(display.lock);
    display.window.x = x;
    display.window.y = y;
  }
  Send({MessageKind::Move, x, y});
}

void TestHeadlessPointer(int x, int y, bool covered) {
  Send({MessageKind::Pointer, x, y, covered});
}

bool TestHeadlessWindow(TestHeadlessWindowState* state) {
  std::lock_guard<std::mutex> hold(display.lock);
  *state = display.window;
  return display.open;
}

int TestHeadlessReadWindow(uint32_t* pixels, int* width, int* height) {
  std::lock_guard<std::mutex> hold(display.lock);
  if (!display.open) return -1;
  *width = display.window.width;
  *height = display.window.height;
  if (pixels) std::copy(display.shown.begin(), display.shown.end(), pixels);
  return 0;
}

void TestHeadlessWipeWindow(uint32_t rgb) {
  std::lock_guard<std::mutex> hold(display.lock);
  std::fill(display.shown.begin(), display.shown.end(), 0xFF000000u | rgb);
}
