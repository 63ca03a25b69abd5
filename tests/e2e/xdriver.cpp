// Xlib + XTest driver for the end-to-end tests; see xdriver.h.
#include "xdriver.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "timing.h"

namespace xdriver {

using timing::NowMs;
using timing::SleepMs;
using timing::WaitUntil;

namespace {

// Also the step between looks for a window, for a window becoming viewable and for a key's
// condition to pass.
constexpr int kPollMs = 20;  // between two reads of the window

// The X error handler is process-wide: it keeps the last error code so that a
// request on a window that has just vanished fails softly.
int lastXError = 0;

// Returning 0 lets Xlib go on instead of ending the test process. Only the latest error code is
// kept; TakeXError reads it and clears it.
int RecordXError(Display*, XErrorEvent* event) {
  lastXError = event->error_code;
  return 0;
}

// Channel value of a pixel under a mask (e.g. 0xff0000), scaled to 8 bits.
uint32_t Channel(unsigned long pixel, unsigned long mask) {
  // Without this the loop below, which shifts until the mask's lowest bit is set, would never end.
  if (mask == 0) return 0;
  int shift = 0;
  // Shifts the pixel down with the mask. For a 16-bit red mask 0xf800 this runs 11 times, leaving
  // mask 0x1f and a value from 0 to 31.
  while (!(mask & 1)) {
    mask >>= 1;
    pixel >>= 1;
    ++shift;
  }
  const unsigned long value = pixel & mask;
  // An 8-bit field is used as it is; a narrower one is stretched so that its full value reads 255.
  // In the 0x1f example, 31 gives 255 and 16 gives 4080 / 31 = 131.
  return static_cast<uint32_t>(mask == 0xff ? value : value * 255 / mask);
}

// Always returns true and always makes pixels opaque. A 32-bit little-endian image with 0xRRGGBB
// masks is copied word by word; any other layout goes through XGetPixel with the masks.
bool ConvertImage(XImage* image, Image* out) {
  out->width = image->width;
  out->height = image->height;
  // The product is taken in size_t, so a large window cannot overflow int.
  out->pixels.resize(static_cast<size_t>(image->width) * static_cast<size_t>(image->height));
  const bool direct = image->bits_per_pixel == 32 && image->red_mask == 0xff0000 &&
                      image->green_mask == 0xff00 && image->blue_mask == 0xff &&
                      image->byte_order == LSBFirst;
  for (int y = 0; y < image->height; ++y) {
    uint32_t* row = out->pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(image->width);
    if (direct) {
      // Rows start bytes_per_line apart, which may be more than width * 4 when rows are padded.
      const auto* source = reinterpret_cast<const uint32_t*>(
          image->data + static_cast<ptrdiff_t>(y) * image->bytes_per_line);
      // The source's top byte is not alpha in this layout, so it is dropped.
      for (int x = 0; x < image->width; ++x) row[x] = 0xff000000u | (source[x] & 0xffffffu);
      continue;
    }
    for (int x = 0; x < image->width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      row[x] = 0xff000000u | Channel(pixel, image->red_mask) << 16 |
               Channel(pixel, image->green_mask) << 8 | Channel(pixel, image->blue_mask);
    }
  }
  return true;
}

// A CARDINAL property of exactly `count` 32-bit values, into `values`
// (format-32 properties come back as an array of long); false when the
// window has no such property.
bool ReadCardinals(Display* display, Window window, const char* name, long* values, int count) {
  // The atom is created if it does not exist yet. The read succeeds only when exactly `count`
  // 32-bit CARDINAL items come back.
  const Atom atom = XInternAtom(display, name, False);
  Atom type = None;
  int format = 0;
  unsigned long got = 0, after = 0;
  unsigned char* data = nullptr;
  const bool read = XGetWindowProperty(display, window, atom, 0, count, False, XA_CARDINAL, &type,
                                       &format, &got, &after, &data) == Success &&
                    data && type == XA_CARDINAL && format == 32 && got == unsigned(count);
  // On any mismatch `values` keeps what the caller put there. WindowPid and WindowFrameExtents
  // rely on this for their defaults.
  if (read) std::memcpy(values, data, sizeof(long) * size_t(count));
  if (data) XFree(data);
  return read;
}

// _NET_WM_PID of a window, or -1.
long WindowPid(Display* display, Window window) {
  long pid = -1;
  return ReadCardinals(display, window, "_NET_WM_PID", &pid, 1) ? pid : -1;
}

// Compares WM_NAME exactly. A window without a name never matches.
bool WindowNamed(Display* display, Window window, const char* name) {
  char* actual = nullptr;
  const bool same =
      XFetchName(display, window, &actual) && actual && std::strcmp(actual, name) == 0;
  if (actual) XFree(actual);
  return same;
}

// Searches the children of `parent` and, below a window manager's frames,
// their children in turn (`depth` levels).
Window FindBelow(Display* display, Window parent, pid_t pid, const char* name, int depth) {
  // Depth-first, in the order XQueryTree gives, stopping at the first match. A pid of 0 or less,
  // or a null name, drops that condition. A matching window is returned without looking inside it.
  // Windows that are not viewable are skipped along with everything below them.
  Window root = 0, up = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  Window found = None;
  // Fails softly when `parent` has just been destroyed.
  if (!XQueryTree(display, parent, &root, &up, &children, &count)) return None;
  for (unsigned int i = 0; i < count && found == None; ++i) {
    const Window window = children[i];
    if (!IsShown(display, window)) continue;
    if ((pid <= 0 || WindowPid(display, window) == pid) &&
        (!name || WindowNamed(display, window, name))) {
      found = window;
    } else if (depth > 1) {
      found = FindBelow(display, window, pid, name, depth - 1);
    }
  }
  if (children) XFree(children);
  return found;
}

// Top-level windows are children of the root without a window manager, and
// a level or two further down, inside its frames, with one.
constexpr int kFrameDepth = 3;

Window FindWindowOnce(Display* display, pid_t pid, const char* name) {
  const Window found = FindBelow(display, DefaultRootWindow(display), pid, name, kFrameDepth);
  // Leaves no stale error for the caller's next TakeXError.
  TakeXError(display);  // a child may vanish while it is looked at
  return found;
}

}  // namespace

// Retries every 100 ms, because the server may not accept clients yet. XTest is required, since
// every key press and pointer move here is faked through it.
Display* OpenDisplay(int timeoutMs) {
  Display* display = nullptr;
  const bool opened = WaitUntil(
      [&] {
        display = XOpenDisplay(nullptr);
        return display != nullptr;
      },
      timeoutMs, 100);
  if (!opened) return nullptr;
  // From here on, X errors in this process are recorded rather than fatal.
  XSetErrorHandler(RecordXError);
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
    std::fprintf(stderr, "xdriver: the X server has no XTest extension\n");
    XCloseDisplay(display);
    return nullptr;
  }
  return display;
}

void CloseDisplay(Display* display) {
  if (display) XCloseDisplay(display);
}

namespace {

// The window a format-32 WINDOW property of `on` names, or None.
Window WindowProperty(Display* display, Window on, Atom property) {
  // Reads one item. The result is None unless exactly one 32-bit WINDOW value came back.
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  Window named = None;
  if (XGetWindowProperty(display, on, property, 0, 1, False, XA_WINDOW, &type, &format, &count,
                         &after, &data) == Success &&
      data && type == XA_WINDOW && format == 32 && count == 1) {
    named = static_cast<Window>(*reinterpret_cast<long*>(data));
  }
  if (data) XFree(data);
  TakeXError(display);  // a manager's window that has gone
  return named;
}

}  // namespace

// A window that has gone leaves `count` at 0, so the answer is false and the error is cleared.
bool HasProperty(Display* display, Window on, Atom property) {
  int count = 0;
  Atom* properties = XListProperties(display, on, &count);
  bool found = false;
  for (int i = 0; i < count && !found; ++i) found = properties[i] == property;
  if (properties) XFree(properties);
  TakeXError(display);
  return found;
}

// The EWMH check: the root names a child window, and that child must name itself through the same
// property. A property left behind by a manager that has exited fails this test.
bool WindowManagerAnnounced(Display* display) {
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  const Window child = WindowProperty(display, DefaultRootWindow(display), check);
  return child != None && WindowProperty(display, child, check) == child;
}

// Returns true at once when no manager is announced, since there is nothing to wait for. Otherwise
// it asks for frame extents on an unmapped 1 x 1 probe window every 50 ms until the manager sets
// _NET_FRAME_EXTENTS on it.
bool WindowManagerAnswers(Display* display, int timeoutMs) {
  if (!WindowManagerAnnounced(display)) return true;
  const Atom request = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
  const Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
  const Window probe =
      XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  const bool answered = WaitUntil(
      [&] {
        // The property is checked before each send, so a reply ends the wait. Until then the
        // request is sent again each round.
        if (HasProperty(display, probe, extents)) return true;
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = probe;
        event.xclient.message_type = request;
        event.xclient.format = 32;
        // Sent to the root with the substructure masks, the way EWMH client messages reach the
        // manager.
        XSendEvent(display, DefaultRootWindow(display), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XSync(display, False);
        return false;
      },
      timeoutMs, 50);
  // The probe is destroyed whether or not the manager answered.
  XDestroyWindow(display, probe);
  TakeXError(display);
  return answered;
}

int TakeXError(Display* display) {
  // The sync makes the server answer every request already issued, so their errors reach
  // RecordXError before the code is read. A result of 0 means no error since the last call.
  XSync(display, False);
  const int error = lastXError;
  lastXError = 0;
  return error;
}

// Xvfb gets the pipe's write end as descriptor 3 and, with -displayfd 3, writes its display number
// there. -noreset keeps the server from resetting when its last client leaves.
bool StartXServer(const std::vector<std::string>& options, XServer* server, int timeoutMs) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return false;
  std::vector<std::string> args = {"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-noreset"};
  args.insert(args.end(), options.begin(), options.end());
  child::Streams streams;
  streams.fd3 = ends[1];
  const bool started = child::StartHelper(args, &server->program, streams);
  // The parent's copy of the write end must be closed. Otherwise the pipe would never read
  // end-of-file after Xvfb exits, and the loop below would wait out its poll timeout.
  close(ends[1]);
  if (!started) {
    close(ends[0]);
    return false;
  }
  // Xvfb writes its display number to descriptor 3 once it accepts clients;
  // the pipe ends empty when it did not start or gave up.
  std::string number;
  pollfd ready = {ends[0], POLLIN, 0};
  char c = 0;
  // Reads one byte at a time up to the newline. Each byte may wait up to `timeoutMs`, so the whole
  // wait can be longer than that.
  while (number.find('\n') == std::string::npos && poll(&ready, 1, timeoutMs) == 1 &&
         read(ends[0], &c, 1) == 1) {
    number += c;
  }
  close(ends[0]);
  // Anything but a full line means a timeout, end-of-file or a read error, so the server is
  // stopped. "99\n" gives ":99".
  if (number.empty() || number.back() != '\n') {
    child::Stop(&server->program, timeoutMs);
    return false;
  }
  number.pop_back();
  server->display = ":" + number;
  return true;
}

// Returns a window only after the same one has been found for `settleMs`. The clock restarts
// whenever the result changes, for example when a manager reparents the window into a frame. With
// a 0 timeout it looks exactly once and returns whatever it found, possibly None.
Window FindWindow(Display* display, pid_t pid, const char* name, int timeoutMs, int settleMs) {
  const int64_t deadline = NowMs() + timeoutMs;
  Window candidate = None;
  int64_t since = 0;
  for (;;) {
    const Window window = FindWindowOnce(display, pid, name);
    const int64_t now = NowMs();
    if (window != candidate) {
      candidate = window;
      since = now;
    }
    // At the deadline the current candidate is returned even if it has not settled, or is None.
    if (candidate != None && now - since >= settleMs) return candidate;
    if (now >= deadline) return candidate;
    SleepMs(kPollMs);
  }
}

// WM_CLASS. A missing part becomes an empty string.
bool WindowClass(Display* display, Window window, std::string* instance, std::string* className) {
  XClassHint hint{};
  if (!XGetClassHint(display, window, &hint)) return false;
  *instance = hint.res_name ? hint.res_name : "";
  *className = hint.res_class ? hint.res_class : "";
  if (hint.res_name) XFree(hint.res_name);
  if (hint.res_class) XFree(hint.res_class);
  return true;
}

// _NET_WM_ICON holds width, height, then width * height ARGB pixels, possibly followed by more
// icons. Only the first icon is taken, and it is read up to 1 << 24 items.
bool WindowIcon(Display* display, Window window, Image* icon) {
  const Atom iconAtom = XInternAtom(display, "_NET_WM_ICON", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // Format-32 properties come back as an array of long, whatever its size.
  const bool read = XGetWindowProperty(display, window, iconAtom, 0, 1L << 24, False, XA_CARDINAL,
                                       &type, &format, &count, &after, &data) == Success &&
                    data && type == XA_CARDINAL && format == 32 && count >= 2;
  bool ok = false;
  if (read) {
    const auto* values = reinterpret_cast<const long*>(data);
    const unsigned long width = static_cast<unsigned long>(values[0]);
    const unsigned long height = static_cast<unsigned long>(values[1]);
    // Fails unless the first icon's pixels fit in the items read. A 16 x 16 icon needs at least
    // 258 items.
    if (width > 0 && height > 0 && width * height <= count - 2) {
      icon->width = static_cast<int>(width);
      icon->height = static_cast<int>(height);
      icon->pixels.resize(width * height);
      for (unsigned long i = 0; i < width * height; ++i) {
        // On 64-bit longs each pixel sits in the low 32 bits.
        icon->pixels[i] = static_cast<uint32_t>(values[2 + i]);
      }
      ok = true;
    }
  }
  if (data) XFree(data);
  return ok;
}

bool IsShown(Display* display, Window window) {
  XWindowAttributes attributes;
  const bool ok = XGetWindowAttributes(display, window, &attributes) != 0;
  // The error is cleared before `ok` is looked at, so a vanished window just gives false.
  // IsViewable also requires every ancestor to be mapped.
  return TakeXError(display) == 0 && ok && attributes.map_state == IsViewable;
}

bool Focus(Display* display, Window window) {
  // Only a viewable window takes the focus (else BadMatch). A window manager
  // maps a new window a moment after the program asked for it; a program
  // that draws in software shows its window sooner than one that sets up
  // OpenGL, so the window found may not be viewable yet.
  constexpr int kViewableMs = 5000;
  WaitUntil([&] { return IsShown(display, window); }, kViewableMs, kPollMs);
  // Goes on after 5 s even if the window never became viewable. A BadMatch then shows in the
  // return value. With RevertToParent the focus passes to the parent when the window is unmapped.
  XSetInputFocus(display, window, RevertToParent, CurrentTime);
  return TakeXError(display) == 0;
}

// True only when the focus is exactly `window`, not one of its children.
bool HasFocus(Display* display, Window window) {
  Window focus = None;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  return TakeXError(display) == 0 && focus == window;
}

// The root position of the window's own (0, 0).
bool WindowOrigin(Display* display, Window window, int* rootX, int* rootY) {
  Window child = None;
  const bool ok = XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, rootX,
                                        rootY, &child) != 0;
  return TakeXError(display) == 0 && ok;
}

FrameExtents WindowFrameExtents(Display* display, Window window) {
  long values[4] = {};
  FrameExtents extents;
  // Without the property, `extents` keeps its default values. The four values come in EWMH order:
  // left, right, top, bottom.
  if (ReadCardinals(display, window, "_NET_FRAME_EXTENTS", values, 4)) {
    extents = {static_cast<int>(values[0]), static_cast<int>(values[1]),
               static_cast<int>(values[2]), static_cast<int>(values[3])};
  }
  TakeXError(display);
  return extents;
}

bool ImposeSize(Display* display, Window window, int width, int height) {
  XSizeHints hints{};
  long supplied = 0;
  if (XGetWMNormalHints(display, window, &hints, &supplied)) {
    // With no minimum or maximum size left in WM_NORMAL_HINTS, a manager has nothing that holds
    // the window to one size.
    hints.flags &= ~(PMinSize | PMaxSize);
    XSetWMNormalHints(display, window, &hints);
  }
  // Moves to the root's corner as it resizes. Only X errors are judged here, not whether the
  // manager granted the size.
  XMoveResizeWindow(display, window, 0, 0, static_cast<unsigned>(width),
                    static_cast<unsigned>(height));
  return TakeXError(display) == 0;
}

bool CloseWindow(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // The same WM_DELETE_WINDOW message a manager sends for its close button. An empty event mask
  // delivers it to the client that created the window.
  XSendEvent(display, window, False, NoEventMask, &event);
  return TakeXError(display) == 0;
}

bool HoldKey(Display* display, unsigned long keysym, int holdMs) {
  const KeyCode code = XKeysymToKeycode(display, keysym);
  if (code == 0) return false;
  // An unmapped keysym returns false above without pressing anything. The flush gets the press to
  // the server before the sleep.
  XTestFakeKeyEvent(display, code, True, CurrentTime);
  XFlush(display);
  SleepMs(holdMs);
  XTestFakeKeyEvent(display, code, False, CurrentTime);
  return TakeXError(display) == 0;
}

// Always releases the key, even on timeout. The result tells only whether `done` passed, not
// whether X reported errors.
bool HoldKeyUntil(Display* display, unsigned long keysym, const std::function<bool()>& done,
                  int timeoutMs, int minHoldMs) {
  const KeyCode code = XKeysymToKeycode(display, keysym);
  if (code == 0) return false;
  const int64_t start = NowMs();
  XTestFakeKeyEvent(display, code, True, CurrentTime);
  XFlush(display);
  const bool passed = WaitUntil(done, timeoutMs, kPollMs);
  const int64_t held = NowMs() - start;
  // If `done` passes after 30 ms with minHoldMs 100, the key stays down 70 ms longer.
  if (held < minHoldMs) SleepMs(static_cast<int>(minHoldMs - held));
  XTestFakeKeyEvent(display, code, False, CurrentTime);
  TakeXError(display);
  return passed;
}

// Every check reads a frame while the key is still down.
bool PressKeyUntil(Display* display, Window window, unsigned long keysym, const ImageCheck& test,
                   int timeoutMs, Image* last, int minHoldMs) {
  Image image;
  const bool passed = HoldKeyUntil(
      display, keysym, [&] { return ReadWindow(display, window, &image) && test(image); },
      timeoutMs, minHoldMs);
  // The last frame read, even on failure. If no read succeeded it is an empty Image.
  if (last) *last = std::move(image);
  return passed;
}

// The pointer goes to one pixel left of the target, then one pixel right. At least one of the two
// steps really moves it, even when it already sits at the target.
bool MovePointerToRoot(Display* display, int rootX, int rootY) {
  XTestFakeMotionEvent(display, -1, rootX - 1, rootY, CurrentTime);
  XTestFakeRelativeMotionEvent(display, 1, 0, CurrentTime);
  return TakeXError(display) == 0;
}

// Fails when the window's origin cannot be read, for example because it has gone.
bool MovePointer(Display* display, Window window, int x, int y) {
  int originX = 0, originY = 0;
  if (!WindowOrigin(display, window, &originX, &originY)) return false;
  return MovePointerToRoot(display, originX + x, originY + y);
}

// Reads the whole window at its current size. On failure `out` is left as it was.
bool ReadWindow(Display* display, Window window, Image* out) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes) || TakeXError(display) != 0) {
    return false;
  }
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (TakeXError(display) != 0 || !image) {
    if (image) XDestroyImage(image);
    return false;
  }
  const bool ok = ConvertImage(image, out);
  XDestroyImage(image);
  return ok;
}

bool ReadPixmap(Display* display, Pixmap pixmap, const Visual* visual, Image* out) {
  Window root = None;
  int x = 0, y = 0;
  unsigned int width = 0, height = 0, border = 0, depth = 0;
  if (!XGetGeometry(display, pixmap, &root, &x, &y, &width, &height, &border, &depth) ||
      TakeXError(display) != 0) {
    return false;
  }
  XImage* image = XGetImage(display, pixmap, 0, 0, width, height, AllPlanes, ZPixmap);
  if (TakeXError(display) != 0 || !image) {
    if (image) XDestroyImage(image);
    return false;
  }
  // A pixmap has no visual, so the image carries no usable masks. The caller's visual supplies
  // them and must match the pixmap's depth.
  image->red_mask = visual->red_mask;
  image->green_mask = visual->green_mask;
  image->blue_mask = visual->blue_mask;
  const bool ok = ConvertImage(image, out);
  XDestroyImage(image);
  return ok;
}

// Polls every kPollMs. `last` gets the final frame read, which can be used to describe a failure.
bool WaitForPixels(Display* display, Window window, const ImageCheck& test, int timeoutMs,
                   Image* last) {
  Image image;
  const bool passed = WaitUntil([&] { return ReadWindow(display, window, &image) && test(image); },
                                timeoutMs, kPollMs);
  if (last) *last = std::move(image);
  return passed;
}

bool HoldsFor(Display* display, Window window, const ImageCheck& test, int durationMs,
              Image* last) {
  Image image;
  const int64_t end = NowMs() + durationMs;
  bool held = true;
  // Reads at least once, even for a zero duration. The first failed read or check ends it, and
  // `last` then holds that frame.
  do {
    if (!ReadWindow(display, window, &image) || !test(image)) {
      held = false;
      break;
    }
    SleepMs(kPollMs);
  } while (NowMs() < end);
  if (last) *last = std::move(image);
  return held;
}

}  // namespace xdriver
