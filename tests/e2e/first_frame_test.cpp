// Keys already down when the program's window first gets the focus. On
// plain X (no window manager) SDL gives its window the focus itself as it
// shows it; a key held from before (pressed with XTest before the program
// starts, so before its window maps) is down from the first frame, and up
// once released. Escape held so ends either program at its first frame,
// status 0, before that frame draws anything (the frame loop looks at
// Escape before it draws). The server's key repeat is off meanwhile, so that
// a held key reaches the program only as held at the focus, never as a
// repeated press.
//
// Such a window lives a few milliseconds, too short to be read back by
// polling. So the test holds each map of the program's windows, as a window
// manager does (the root's SubstructureRedirect, without announcing a window
// manager, so that SDL still focuses its own window): it maps the window
// itself with the server grabbed and, in the same grab, names the window's
// pixmap under the Composite extension (every top-level window redirected).
// That pixmap holds what the window shows while it lives, and what it showed
// last once it has gone. The same runs without a key show that the pixmap
// does catch the first frame.
//
// Under a window manager (one that has announced itself on the root,
// _NET_SUPPORTING_WM_CHECK) the manager maps the window and gives it the
// focus when it does, which may be after the first frame: the test cannot
// hold the maps, and the first frame may be drawn before the keys held are
// known. What holds there, and is checked: Escape held ends either program
// by itself, status 0, with no key pressed after the start; F1 held shows
// practice's panel with F1's labels without a press, and once released F2
// changes them.
#include "program_fixture.h"
// (GoogleTest comes first, through the fixture: X11's macros break it.)
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xcomposite.h>
#include <poll.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "child_process.h"
#include "timing.h"
#include "xdriver.h"

namespace {

using namespace e2e;
using screen_check::Compare;
using screen_check::Describe;
using screen_check::LabelAreas;

// A window of the program, mapped by the test, the pixmap that keeps its
// contents and the visual that says the pixels' format.
struct Caught {
  Window window;
  Pixmap pixmap;
  Visual* visual;
};

// Whether every pixel of the image has one colour: nothing was drawn into a
// window whose first pixels the server filled (the frames of both programs
// show a picture).
bool OneColour(const Image& image) {
  for (uint32_t pixel : image.pixels) {
    if (pixel != image.pixels.front()) return false;
  }
  return !image.pixels.empty();
}

class FirstFrameTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    if (HasFatalFailure()) return;
    int event = 0, error = 0, major = 0, minor = 2;
    ASSERT_TRUE(XCompositeQueryExtension(display, &event, &error) &&
                XCompositeQueryVersion(display, &major, &minor) && (major > 0 || minor >= 2))
        << "the X server has no Composite extension 0.2 (for XCompositeNameWindowPixmap)";
    root = DefaultRootWindow(display);
    XKeyboardState keyboard{};
    XGetKeyboardControl(display, &keyboard);
    repeatBefore = keyboard.global_auto_repeat;
    XKeyboardControl control{};
    control.auto_repeat_mode = AutoRepeatModeOff;
    XChangeKeyboardControl(display, KBAutoRepeatMode, &control);
    if (xdriver::WindowManagerAnnounced(display)) {
      // The manager holds the root's SubstructureRedirect: no other client may.
      XSelectInput(display, root, SubstructureRedirectMask);
      ASSERT_EQ(xdriver::TakeXError(display), BadAccess)
          << "a window manager is announced, yet it does not manage the screen's windows";
      XSelectInput(display, root, NoEventMask);
      xdriver::TakeXError(display);
      windowManager = true;
      return;
    }
    XCompositeRedirectSubwindows(display, root, CompositeRedirectAutomatic);
    XSelectInput(display, root, SubstructureRedirectMask);
    ASSERT_EQ(xdriver::TakeXError(display), 0) << "another client manages the screen's windows";
    managing = true;
  }

  void TearDown() override {
    if (held != 0) Hold(held, false);
    child::Kill(&program);
    if (managing) {
      XSelectInput(display, root, NoEventMask);
      XCompositeUnredirectSubwindows(display, root, CompositeRedirectAutomatic);
    }
    if (managing || windowManager) {
      XKeyboardControl control{};
      control.auto_repeat_mode = repeatBefore;
      XChangeKeyboardControl(display, KBAutoRepeatMode, &control);
    }
    FreeCaught();
    xdriver::TakeXError(display);
    ProgramTest::TearDown();
  }

  // A key pressed or released with XTest, left so.
  void Hold(unsigned long keysym, bool down) {
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, keysym), down ? True : False, CurrentTime);
    XSync(display, False);
    held = down ? keysym : 0;
  }

  // Starts the program in a fresh <folder>/run with the pictures, without
  // waiting for its window (ManageUntil maps it).
  void Launch(const ProgramKind& kind) {
    child::Kill(&program);
    FreeCaught();
    std::filesystem::remove_all(RunDir());
    std::filesystem::create_directories(RunDir());
    CopyPictures(RunDir());
    ASSERT_TRUE(child::LaunchArgs(ProgramCommand(kind), RunDir(), StderrPath(), &program));
    name = kind.windowName;
  }

  // Does what a window manager must for the program's requests on its
  // top-level windows (configure them as asked, map them, each map caught
  // as said above) until `done()` is true (asked every ~20 ms) or
  // `timeoutMs` passes. Returns whether `done()` became true.
  bool ManageUntil(const std::function<bool()>& done, int timeoutMs) {
    const int64_t deadline = timing::NowMs() + timeoutMs;
    for (;;) {
      while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapRequest) {
          const Window mapped = event.xmaprequest.window;
          XWindowAttributes attributes{};
          XGrabServer(display);
          XGetWindowAttributes(display, mapped, &attributes);
          XMapWindow(display, mapped);
          const Pixmap pixmap = XCompositeNameWindowPixmap(display, mapped);
          XUngrabServer(display);
          if (xdriver::TakeXError(display) == 0) {
            caught.push_back({mapped, pixmap, attributes.visual});
            window = mapped;
          }
        } else if (event.type == ConfigureRequest) {
          const XConfigureRequestEvent& request = event.xconfigurerequest;
          XWindowChanges changes{};
          changes.x = request.x;
          changes.y = request.y;
          changes.width = request.width;
          changes.height = request.height;
          changes.border_width = request.border_width;
          changes.sibling = request.above;
          changes.stack_mode = request.detail;
          XConfigureWindow(display, request.window, static_cast<unsigned>(request.value_mask),
                           &changes);
          xdriver::TakeXError(display);  // the window may have gone meanwhile
        }
      }
      if (done()) return true;
      if (timing::NowMs() >= deadline) return false;
      pollfd connection = {ConnectionNumber(display), POLLIN, 0};
      poll(&connection, 1, 20);
    }
  }

  // Waits until the program's window shows a frame that passes `test`:
  // the last window caught, while this test maps them; else the program's
  // window as the manager shows it, read without focusing it (the manager
  // gives the focus). Returns whether one did within `timeoutMs`.
  bool AwaitFrame(const std::function<bool(const Image&)>& test, int timeoutMs) {
    if (managing) {
      return ManageUntil(
          [&] {
            Image image;
            return ReadLastCaught(&image) && test(image);
          },
          timeoutMs);
    }
    const int64_t deadline = timing::NowMs() + timeoutMs;
    window = xdriver::FindWindow(display, program.pid, name, timeoutMs);
    if (window == None) return false;
    const int left = static_cast<int>(std::max<int64_t>(deadline - timing::NowMs(), 0));
    return xdriver::WaitForPixels(display, window, test, left);
  }

  // What the last window caught holds (or held when it went).
  bool ReadLastCaught(Image* image) {
    return !caught.empty() &&
           xdriver::ReadPixmap(display, caught.back().pixmap, caught.back().visual, image);
  }

  void FreeCaught() {
    for (const Caught& each : caught) XFreePixmap(display, each.pixmap);
    caught.clear();
  }

  Window root = None;
  bool managing = false;       // this test maps the program's windows
  bool windowManager = false;  // a window manager does
  int repeatBefore = AutoRepeatModeOn;
  unsigned long held = 0;  // the key this test holds down, if any
  std::vector<Caught> caught;
};

TEST_F(FirstFrameTest, EscapeHeldBeforeTheWindowShowsEndsBeforeAnyFrame) {
  const struct {
    const char* name;
    const ProgramKind* kind;
    bool escapeHeld;
  } kCases[] = {
      {"practice, Escape held", &kPractice, true},
      {"practice_fixed, Escape held", &kFixed, true},
      {"practice, no key (the first frame is caught)", &kPractice, false},
      {"practice_fixed, no key (the first frame is caught)", &kFixed, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const Image first =
        Expected(c.kind == &kFixed ? screen_check::kBothHalf : screen_check::kNoPanel);
    if (c.escapeHeld) Hold(XK_Escape, true);
    Launch(*c.kind);
    if (c.escapeHeld && windowManager) {
      const bool ended =
          timing::WaitUntil([&] { return !child::IsRunning(program); }, kWindowMs + kExitMs);
      Hold(XK_Escape, false);
      const int status = child::WaitForExit(&program, kExitMs);
      EXPECT_TRUE(ended) << "still running with Escape held";
      EXPECT_EQ(status, 0) << child::DescribeExit(status) << "; stderr:\n" << Stderr();
    } else if (c.escapeHeld) {
      const bool ended =
          ManageUntil([&] { return !child::IsRunning(program); }, kWindowMs + kExitMs);
      Hold(XK_Escape, false);
      const int status = child::WaitForExit(&program, kExitMs);
      EXPECT_TRUE(ended) << "still running with Escape held";
      EXPECT_EQ(status, 0) << child::DescribeExit(status) << "; stderr:\n" << Stderr();
      ASSERT_FALSE(caught.empty()) << "the program ended before it showed a window";
      ASSERT_TRUE(ReadLastCaught(&last));
      EXPECT_TRUE(OneColour(last))
          << "the window was drawn to: " << Describe(Compare(last, first, LabelAreas()));
    } else {
      Image image;
      EXPECT_TRUE(AwaitFrame(
          [&](const Image& f) {
            image = f;
            return Compare(f, first, LabelAreas()).count == 0;
          },
          kWindowMs + kSettleMs))
          << (image.pixels.empty() ? "no window caught"
                                   : Describe(Compare(image, first, LabelAreas())));
      last = image;
      EXPECT_FALSE(OneColour(last));
      const int status = EndWithEscape();
      EXPECT_EQ(status, 0) << child::DescribeExit(status) << "; stderr:\n" << Stderr();
    }
    EXPECT_TRUE(KitLines(Stderr()).empty()) << Stderr();
  }
}

// F1 held from before the start: the panel shows with F1's labels, without
// any press after the start. Released, F1 is up: F2 then shows its own
// labels (practice takes F1's while F1 is down, F2 or not).
TEST_F(FirstFrameTest, AKeyHeldAtTheFocusIsDownUntilReleased) {
  const Image half = Expected(screen_check::kBothHalf);
  Hold(XK_F1, true);
  Launch(kPractice);
  ASSERT_TRUE(AwaitFrame(
      [&](const Image& f) {
        last = f;
        return ShowsPanel(f, half);
      },
      kWindowMs + kSettleMs))
      << (last.pixels.empty() ? "no window caught" : Describe(Compare(last, half, LabelAreas())));
  Hold(XK_F1, false);
  const Image withF1 = last;
  EXPECT_TRUE(PressUntil(XK_F2, [&](const Image& f) {
    return ShowsPanel(f, half) && !SameArea(f, withF1, screen_check::kLabelAreas[1]);
  })) << "label 2 did not change for F2 once F1 was released";
  const int status = EndWithEscape();
  EXPECT_EQ(status, 0) << child::DescribeExit(status) << "; stderr:\n" << Stderr();
  EXPECT_TRUE(KitLines(Stderr()).empty()) << Stderr();
}

}  // namespace
