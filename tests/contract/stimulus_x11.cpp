// The stimuli on a Linux kit on a real X display, through the X server
// alone, so that they hold whichever Linux kit is linked: keys and the
// pointer with XTest (each key's keycode found by its XKB key name, whatever
// keycode set the server uses), the close box as a WM_DELETE_WINDOW
// message, the focus moved to a window of this adapter's own and back,
// content lost by a window mapped over the kit's and unmapped, the window
// sized as the kit sizes it for a desktop scale, its pixels read back with
// GetImage and its cursor with XFixes. The kit's window is found as any X
// client finds another's: by its _NET_WM_PID, else by its WM_CLASS. What
// it shows is read once the server has stopped changing it, and a window
// manager, where one runs, has handled a new window of the kit's before
// it is used, so that the stimuli hold on a loaded machine.
//
// Over xcb, on a connection of the adapter's own: xcb hands an error back
// with the request that caused it, where Xlib's error handlers are the
// whole process's (and the kit's handlers end the program on an error they
// do not expect).
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>
#include <xcb/xtest.h>
#include <xkbcommon/xkbcommon-x11.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "stimulus.h"
#include "timing.h"

namespace stimulus {
namespace {

// The XKB name of the key in each scan code's place on a PC keyboard,
// written out here rather than taken from the kit, whose own table is what
// is tested.
constexpr struct {
  int scanCode;
  const char* name;
} kKeys[] = {
    {0x01, "ESC"},  {0x02, "AE01"}, {0x0B, "AE10"}, {0x10, "AD01"}, {0x1C, "RTRN"},
    {0x1D, "LCTL"}, {0x1E, "AC01"}, {0x2A, "LFSH"}, {0x2C, "AB01"}, {0x38, "LALT"},
    {0x39, "SPCE"}, {0x3B, "FK01"}, {0x3C, "FK02"}, {0x44, "FK10"}, {0x48, "KP8"},
    {0x57, "FK11"}, {0x58, "FK12"}, {0x9C, "KPEN"}, {0x9D, "RCTL"}, {0xB8, "RALT"},
    {0xC8, "UP"},   {0xCB, "LEFT"}, {0xCD, "RGHT"}, {0xD0, "DOWN"}, {0xD3, "DELE"},
};

// How long the X server, the window manager or the kit may take to do what
// was asked (map the kit's window, size it, answer): generous, for a
// loaded machine; reaching it fails the test.
constexpr int kWaitMs = 15000;

// How long what the kit's window shows (its pixels, its cursor) must stay
// the same to be read as the kit's (AwaitQuiet).
constexpr int kQuietMs = 100;

// The drawing area, the window's size at its first scale.
constexpr int kAreaWidth = 800, kAreaHeight = 600;

// WM_NORMAL_HINTS: 18 numbers; the flags first, the minimum size at 5 and
// 6, the maximum at 7 and 8.
constexpr int kHintsLength = 18;
constexpr uint32_t kMinSizeFlag = 1u << 4, kMaxSizeFlag = 1u << 5;

struct X11 {
  std::mutex lock;  // one stimulus at a time: Later's run on threads of their own
  xcb_connection_t* connection = nullptr;
  xcb_screen_t* screen = nullptr;
  xcb_window_t focus = XCB_NONE;     // takes the focus away from the kit's window
  xcb_window_t cover = XCB_NONE;     // mapped over the kit's window and unmapped
  xcb_window_t probe = XCB_NONE;     // asks the window manager for an answer
  xcb_window_t kit = XCB_NONE;       // the kit's window, as last found
  bool windowManager = false;        // one runs (it has set _NET_SUPPORTING_WM_CHECK)
  xcb_keycode_t keycodes[256] = {};  // by scan code; 0 where the server has no such key
  bool held[256] = {};               // pressed here and not released yet
  bool xfixes = false;
  uint8_t xfixesEvent = 0;  // the first of XFixes' event codes
  long cursorChanges = 0;   // DisplayCursorNotify events seen
  uint8_t damageEvent = 0;  // the DAMAGE extension's event code
  long damages = 0;         // drawing into the kit's window the server reported
  xcb_atom_t pid = XCB_NONE, protocols = XCB_NONE, deleteWindow = XCB_NONE;
  xcb_atom_t wmCheck = XCB_NONE, requestExtents = XCB_NONE, frameExtents = XCB_NONE;
  std::string failure;  // why the connection is not ready, when it is not
};

X11 x11;

// Whether the display is there for a stimulus (called with the lock
// held); false, with the test failed and why, when it is not.
bool Ready() {
  if (!x11.connection) ADD_FAILURE() << "no X display: " << x11.failure;
  return x11.connection != nullptr;
}

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> Take(T* reply) {
  return Reply<T>(reply, &std::free);
}

xcb_atom_t Atom(const char* name) {
  auto reply = Take(xcb_intern_atom_reply(
      x11.connection, xcb_intern_atom(x11.connection, 0, uint16_t(std::strlen(name)), name),
      nullptr));
  return reply ? reply->atom : XCB_NONE;
}

// A request without a reply, checked: false, with the test failed, when the
// server refused it.
bool Check(xcb_void_cookie_t cookie, const char* what) {
  if (auto error = Take(xcb_request_check(x11.connection, cookie))) {
    ADD_FAILURE() << what << ": the X server refused it (error " << int(error->error_code) << ")";
    return false;
  }
  return true;
}

// What this connection has received and no one waits for, dropped: the
// changes of the cursor shown and the drawing into the kit's window,
// counted; the kit's window unmapped or destroyed, which has it found
// again (and waited for) at its next use; its other structure events
// (ShowAtScale waits for its new size), and the errors of requests not
// checked.
void Note(const xcb_generic_event_t* event) {
  const uint8_t type = event->response_type & 0x7F;
  if (x11.xfixes && type == x11.xfixesEvent + XCB_XFIXES_CURSOR_NOTIFY) ++x11.cursorChanges;
  if (type == x11.damageEvent + XCB_DAMAGE_NOTIFY) ++x11.damages;
  if (type == XCB_UNMAP_NOTIFY &&
      reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->window == x11.kit) {
    x11.kit = XCB_NONE;
  }
  if (type == XCB_DESTROY_NOTIFY &&
      reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window == x11.kit) {
    x11.kit = XCB_NONE;
  }
}

void DropEvents() {
  while (xcb_generic_event_t* event = xcb_poll_for_event(x11.connection)) {
    Note(event);
    free(event);
  }
}

// Two round trips: this connection's requests have been carried out, and
// what they made the server send the kit (its events) has been written to
// the kit's connection, so that its next ProcessMessage reads it: the
// server answers the second only after the pass of its loop that sent the
// first answer, and that pass sends every client what it has for it. (The
// kit's own requests, sent before, may still be carried out later: what it
// shows is read once it has stopped changing, AwaitQuiet.)
void Settle() {
  for (int i = 0; i < 2; ++i) {
    free(xcb_get_input_focus_reply(x11.connection, xcb_get_input_focus(x11.connection), nullptr));
  }
  DropEvents();
}

// Waits until this connection receives something, or `timeoutMs` pass.
// What arrived while a reply was awaited is in xcb's queue already, not
// on the socket: that ends the wait at once.
void AwaitEvent(int timeoutMs) {
  if (xcb_generic_event_t* event = xcb_poll_for_event(x11.connection)) {
    Note(event);
    free(event);
    DropEvents();
    return;
  }
  pollfd watch{xcb_get_file_descriptor(x11.connection), POLLIN, 0};
  if (poll(&watch, 1, timeoutMs) < 0 && errno != EINTR) ADD_FAILURE() << "poll: " << errno;
  DropEvents();
}

// Waits until the server has reported no change (`changes`, a count that
// Note keeps) for kQuietMs, or kWaitMs pass. The server may carry out
// what the kit sent before a stimulus (a frame put into its window, its
// cursor changed) some moments after the stimulus's own requests that
// came later (seen on a loaded machine): what the kit shows is read once
// it has stopped changing.
void AwaitQuiet(const long& changes) {
  const int64_t end = timing::NowMs() + kWaitMs;
  for (long seen = changes; timing::NowMs() < end; seen = changes) {
    const int64_t quietEnd = timing::NowMs() + kQuietMs;
    while (changes == seen && timing::NowMs() < quietEnd) {
      AwaitEvent(int(quietEnd - timing::NowMs()));
    }
    if (changes == seen) return;
  }
  ADD_FAILURE() << "what the kit's window shows kept changing for " << kWaitMs << " ms";
}

// A window of the adapter's own on the root, outside the window manager's
// care (override-redirect): black, so that what it covers shows black
// until repainted.
xcb_window_t OwnWindow(int x, int y, int width, int height) {
  const xcb_window_t window = xcb_generate_id(x11.connection);
  const uint32_t values[] = {x11.screen->black_pixel, 1};
  xcb_create_window(x11.connection, XCB_COPY_FROM_PARENT, window, x11.screen->root, int16_t(x),
                    int16_t(y), uint16_t(width), uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    x11.screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
  return window;
}

uint32_t Cardinal(xcb_window_t window, xcb_atom_t property, bool* found) {
  auto reply = Take(xcb_get_property_reply(
      x11.connection,
      xcb_get_property(x11.connection, 0, window, property, XCB_ATOM_CARDINAL, 0, 1), nullptr));
  *found = reply && reply->format == 32 && xcb_get_property_value_length(reply.get()) == 4;
  return *found ? *static_cast<const uint32_t*>(xcb_get_property_value(reply.get())) : 0;
}

bool HasProperty(xcb_window_t window, xcb_atom_t property) {
  auto reply = Take(xcb_get_property_reply(
      x11.connection,
      xcb_get_property(x11.connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 0),
      nullptr));
  return reply && reply->type != XCB_NONE;
}

// Whether the window's WM_CLASS names this program (its instance or its
// class), as the kit names its window.
bool NamedForThisProgram(xcb_window_t window) {
  auto reply = Take(xcb_get_property_reply(
      x11.connection,
      xcb_get_property(x11.connection, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256),
      nullptr));
  if (!reply || reply->format != 8) return false;
  const char* value = static_cast<const char*>(xcb_get_property_value(reply.get()));
  const std::string both(value, size_t(xcb_get_property_value_length(reply.get())));
  const std::string instance = both.substr(0, both.find('\0'));
  const size_t second = both.find('\0') == std::string::npos ? both.size() : both.find('\0') + 1;
  const std::string className = both.substr(second, both.find('\0', second) - second);
  const std::string program = program_invocation_short_name;
  return instance == program || className == program;
}

bool Viewable(xcb_window_t window) {
  auto reply = Take(xcb_get_window_attributes_reply(
      x11.connection, xcb_get_window_attributes(x11.connection, window), nullptr));
  return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

// The topmost viewable window under `parent`, down to a window manager's
// frames, that `matches`.
xcb_window_t Search(xcb_window_t parent, int depth, bool (*matches)(xcb_window_t)) {
  auto tree =
      Take(xcb_query_tree_reply(x11.connection, xcb_query_tree(x11.connection, parent), nullptr));
  if (!tree) return XCB_NONE;
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  for (int i = xcb_query_tree_children_length(tree.get()) - 1; i >= 0; --i) {
    const xcb_window_t child = children[i];
    if (child == x11.focus || child == x11.cover || !Viewable(child)) continue;
    if (matches(child)) return child;
    if (depth > 1) {
      if (const xcb_window_t below = Search(child, depth - 1, matches)) return below;
    }
  }
  return XCB_NONE;
}

bool OfThisProcess(xcb_window_t window) {
  bool found = false;
  return Cardinal(window, x11.pid, &found) == uint32_t(getpid()) && found;
}

bool AwaitWindowManager();

// The kit's window: the one found last while it is still shown, else the
// one shown with this process's _NET_WM_PID (or, for a kit that sets none,
// this program's WM_CLASS), waited for as the kit may still be mapping it.
// A window newly found has its structure events selected (its unmapping
// or end has it found again; ShowAtScale waits for its new size), and,
// where a window manager runs, is used once that has handled it (framed
// and given the focus), as a user would see it. None, with the test
// failed, when there is none.
xcb_window_t KitWindow() {
  DropEvents();
  if (x11.kit != XCB_NONE && Viewable(x11.kit)) return x11.kit;
  x11.kit = XCB_NONE;
  constexpr int kFrameDepth = 3;  // a window manager's frame and what it holds
  xcb_window_t found = XCB_NONE;
  timing::WaitUntil(
      [&found] {
        found = Search(x11.screen->root, kFrameDepth, OfThisProcess);
        if (found == XCB_NONE) found = Search(x11.screen->root, kFrameDepth, NamedForThisProgram);
        return found != XCB_NONE;
      },
      kWaitMs);
  if (found == XCB_NONE) {
    ADD_FAILURE() << "no window of this process (_NET_WM_PID " << getpid() << ", WM_CLASS "
                  << program_invocation_short_name << ") is shown";
    return XCB_NONE;
  }
  const uint32_t mask[] = {XCB_EVENT_MASK_STRUCTURE_NOTIFY};
  if (!Check(xcb_change_window_attributes_checked(x11.connection, found, XCB_CW_EVENT_MASK, mask),
             "the kit's window's structure events selected")) {
    return XCB_NONE;
  }
  // Its drawing reported, once a frame has been put into it in a request,
  // so that what it shows is read once it has stopped changing.
  if (x11.damageEvent) {
    xcb_damage_create(x11.connection, xcb_generate_id(x11.connection), found,
                      XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
  }
  // Still shown now that its end would be heard of.
  if (!Viewable(found)) return KitWindow();
  EXPECT_TRUE(AwaitWindowManager()) << "the window manager does not answer";
  x11.kit = found;
  return x11.kit;
}

// The window's size, and where its top-left corner is on the screen.
bool Geometry(xcb_window_t window, int* x, int* y, int* width, int* height) {
  auto geometry = Take(
      xcb_get_geometry_reply(x11.connection, xcb_get_geometry(x11.connection, window), nullptr));
  auto at = Take(xcb_translate_coordinates_reply(
      x11.connection, xcb_translate_coordinates(x11.connection, window, x11.screen->root, 0, 0),
      nullptr));
  if (!geometry || !at) {
    ADD_FAILURE() << "the kit's window has gone";
    return false;
  }
  *x = at->dst_x;
  *y = at->dst_y;
  *width = geometry->width;
  *height = geometry->height;
  return true;
}

// The lowest bit of a channel's mask, and its number of bits.
void MaskShape(uint32_t mask, int* shift, int* bits) {
  *shift = mask ? __builtin_ctz(mask) : 0;
  *bits = __builtin_popcount(mask);
}

uint32_t Channel8(uint32_t pixel, int shift, int bits) {
  if (bits == 0) return 0;
  const uint32_t value = (pixel >> shift) & ((1u << bits) - 1);
  return bits >= 8 ? value >> (bits - 8)
                   : (value * 255 + ((1u << bits) - 1) / 2) / ((1u << bits) - 1);
}

// The window's pixels in the rectangle, as 0xRRGGBB, row by row, in the
// window's visual: its channel masks from the screen's visual types, its
// bits a pixel and row padding from the server's image formats.
std::vector<uint32_t> ReadWindow(xcb_window_t window, int x, int y, int width, int height) {
  std::vector<uint32_t> pixels(size_t(width) * size_t(height));
  if (window == XCB_NONE || width <= 0 || height <= 0) return pixels;
  Settle();
  AwaitQuiet(x11.damages);
  xcb_generic_error_t* error = nullptr;
  auto image = Take(xcb_get_image_reply(
      x11.connection,
      xcb_get_image(x11.connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, int16_t(x), int16_t(y),
                    uint16_t(width), uint16_t(height), ~0u),
      &error));
  if (!image) {
    ADD_FAILURE() << "cannot read the window's pixels at " << x << ", " << y << ", " << width
                  << " x " << height << " (X error " << (error ? int(error->error_code) : 0) << ")";
    free(error);
    return pixels;
  }
  const xcb_visualtype_t* visual = nullptr;
  for (auto depths = xcb_screen_allowed_depths_iterator(x11.screen); depths.rem && !visual;
       xcb_depth_next(&depths)) {
    for (auto types = xcb_depth_visuals_iterator(depths.data); types.rem;
         xcb_visualtype_next(&types)) {
      if (types.data->visual_id == image->visual) visual = types.data;
    }
  }
  const xcb_setup_t* setup = xcb_get_setup(x11.connection);
  const xcb_format_t* format = nullptr;
  for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem;
       xcb_format_next(&formats)) {
    if (formats.data->depth == image->depth) format = formats.data;
  }
  if (!visual || !format || format->bits_per_pixel % 8 != 0 || format->bits_per_pixel > 32) {
    ADD_FAILURE() << "the window's pixels are in a format this reader does not know (depth "
                  << int(image->depth) << ")";
    return pixels;
  }
  const size_t bytes = format->bits_per_pixel / 8;
  const size_t pad = format->scanline_pad;
  const size_t stride = (size_t(width) * format->bits_per_pixel + pad - 1) / pad * pad / 8;
  const uint8_t* data = xcb_get_image_data(image.get());
  if (size_t(xcb_get_image_data_length(image.get())) < stride * size_t(height)) {
    ADD_FAILURE() << "the X server sent fewer pixels than asked for";
    return pixels;
  }
  int shifts[3], bits[3];
  MaskShape(visual->red_mask, &shifts[0], &bits[0]);
  MaskShape(visual->green_mask, &shifts[1], &bits[1]);
  MaskShape(visual->blue_mask, &shifts[2], &bits[2]);
  const bool mostFirst = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
  for (size_t row = 0; row < size_t(height); ++row) {
    for (size_t column = 0; column < size_t(width); ++column) {
      const uint8_t* at = data + row * stride + column * bytes;
      uint32_t pixel = 0;
      for (size_t b = 0; b < bytes; ++b) {
        pixel |= uint32_t(at[b]) << (8 * (mostFirst ? bytes - 1 - b : b));
      }
      uint32_t rgb = 0;
      for (int c = 0; c < 3; ++c) rgb = rgb << 8 | Channel8(pixel, shifts[c], bits[c]);
      pixels[row * size_t(width) + column] = rgb;
    }
  }
  return pixels;
}

void FakeKey(int scanCode, bool down) {
  std::lock_guard<std::mutex> hold(x11.lock);
  if (!Ready()) return;
  ASSERT_TRUE(scanCode >= 0 && scanCode < 256 && x11.keycodes[scanCode] != 0)
      << "no key written here, or none on the X server, for scan code " << scanCode;
  // A key let go of while another window had the focus (Deactivate) is up
  // already: nothing is sent.
  if (!down && !x11.held[scanCode]) return;
  if (KitWindow() == XCB_NONE) return;  // the keys would go to no window of the kit's
  x11.held[scanCode] = down;
  ASSERT_TRUE(Check(
      xcb_test_fake_input_checked(x11.connection, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE,
                                  x11.keycodes[scanCode], XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0),
      "a key sent with XTest"));
  Settle();
}

void SetFocus(xcb_window_t window) {
  ASSERT_TRUE(Check(xcb_set_input_focus_checked(x11.connection, XCB_INPUT_FOCUS_POINTER_ROOT,
                                                window, XCB_CURRENT_TIME),
                    "the input focus moved"));
  Settle();
}

// Where a window manager runs, waits until it has handled what it was
// sent before (the kit's window to manage, and to focus): asked for the
// frame extents of a window of ours, not mapped, it answers in turn by
// setting _NET_FRAME_EXTENTS on it, deleted first so that the answer is
// this request's. Asked again at each poll: openbox keeps what comes while
// it starts in a queue of its own, and looks at it only when something
// later arrives. False when it does not answer.
bool AwaitWindowManager() {
  if (!x11.windowManager) return true;
  xcb_delete_property(x11.connection, x11.probe, x11.frameExtents);
  return timing::WaitUntil(
      [] {
        if (HasProperty(x11.probe, x11.frameExtents)) return true;
        xcb_client_message_event_t request{};
        request.response_type = XCB_CLIENT_MESSAGE;
        request.format = 32;
        request.window = x11.probe;
        request.type = x11.requestExtents;
        xcb_send_event(x11.connection, 0, x11.screen->root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&request));
        Settle();
        return false;
      },
      kWaitMs, 5);
}

// Opens the display and readies what the stimuli need: XTest, DAMAGE,
// XFixes where the server has it, the keyboard's key names, the adapter's
// own windows; and, where a window manager runs, waits until it answers, so
// that the kit's first window is not mapped while it is still starting
// (the session that starts it waits until it has set
// _NET_SUPPORTING_WM_CHECK).
std::string Open() {
  int screenNumber = 0;
  x11.connection = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(x11.connection)) {
    xcb_disconnect(x11.connection);
    x11.connection = nullptr;
    const char* display = std::getenv("DISPLAY");
    return std::string("cannot open the X display '") + (display ? display : "") + "'";
  }
  for (auto screens = xcb_setup_roots_iterator(xcb_get_setup(x11.connection)); screens.rem;
       xcb_screen_next(&screens), --screenNumber) {
    if (screenNumber == 0) x11.screen = screens.data;
  }
  if (!x11.screen) return "the X display has no such screen";

  auto xtest = Take(xcb_test_get_version_reply(
      x11.connection, xcb_test_get_version(x11.connection, 2, 2), nullptr));
  if (!xtest) return "the X server has no XTest extension";
  const xcb_query_extension_reply_t* damage =
      xcb_get_extension_data(x11.connection, &xcb_damage_id);
  if (!damage || !damage->present) return "the X server has no DAMAGE extension";
  free(xcb_damage_query_version_reply(x11.connection,
                                      xcb_damage_query_version(x11.connection, 1, 1), nullptr));
  x11.damageEvent = damage->first_event;
  const xcb_query_extension_reply_t* fixes = xcb_get_extension_data(x11.connection, &xcb_xfixes_id);
  if (fixes && fixes->present) x11.xfixesEvent = fixes->first_event;
  auto xfixes = Take(xcb_xfixes_query_version_reply(
      x11.connection, xcb_xfixes_query_version(x11.connection, 4, 0), nullptr));
  x11.xfixes = xfixes && xfixes->major_version >= 1;
  if (x11.xfixes) {
    xcb_xfixes_select_cursor_input(x11.connection, x11.screen->root,
                                   XCB_XFIXES_CURSOR_NOTIFY_MASK_DISPLAY_CURSOR);
  }

  if (!xkb_x11_setup_xkb_extension(
          x11.connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
          XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr)) {
    return "the X server has no XKB extension";
  }
  xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  const int32_t keyboard = xkb_x11_get_core_keyboard_device_id(x11.connection);
  xkb_keymap* keymap = context && keyboard >= 0
                           ? xkb_x11_keymap_new_from_device(context, x11.connection, keyboard,
                                                            XKB_KEYMAP_COMPILE_NO_FLAGS)
                           : nullptr;
  std::string missing;
  for (const auto& key : kKeys) {
    const xkb_keycode_t keycode =
        keymap ? xkb_keymap_key_by_name(keymap, key.name) : XKB_KEYCODE_INVALID;
    if (keycode == XKB_KEYCODE_INVALID || keycode > 255) {
      missing += std::string(" ") + key.name;
    } else {
      x11.keycodes[key.scanCode] = xcb_keycode_t(keycode);
    }
  }
  const bool read = keymap != nullptr;
  xkb_keymap_unref(keymap);
  xkb_context_unref(context);
  if (!read) return "cannot read the X server's keyboard map";
  if (!missing.empty()) return "the X server's keyboard has no key named" + missing;

  x11.pid = Atom("_NET_WM_PID");
  x11.protocols = Atom("WM_PROTOCOLS");
  x11.deleteWindow = Atom("WM_DELETE_WINDOW");
  x11.wmCheck = Atom("_NET_SUPPORTING_WM_CHECK");
  x11.requestExtents = Atom("_NET_REQUEST_FRAME_EXTENTS");
  x11.frameExtents = Atom("_NET_FRAME_EXTENTS");

  // The focus goes to a window off the screen: it must be mapped to take
  // the focus, and must cover nothing of the kit's.
  x11.focus = OwnWindow(-16, -16, 1, 1);
  xcb_map_window(x11.connection, x11.focus);
  x11.cover = OwnWindow(0, 0, 1, 1);

  x11.windowManager = HasProperty(x11.screen->root, x11.wmCheck);
  x11.probe = OwnWindow(0, 0, 1, 1);
  if (!AwaitWindowManager()) {
    return "the window manager does not answer (_NET_REQUEST_FRAME_EXTENTS)";
  }
  Settle();
  return "";
}

// Before the first test: the display opened, or every test failed with
// the reason.
class Display : public testing::Environment {
 public:
  void SetUp() override {
    x11.failure = Open();
    if (!x11.failure.empty()) {
      if (x11.connection) xcb_disconnect(x11.connection);
      x11.connection = nullptr;
      FAIL() << x11.failure;
    }
  }
  void TearDown() override {
    if (x11.connection) xcb_disconnect(x11.connection);
    x11.connection = nullptr;
  }
};

[[maybe_unused]] testing::Environment* const kDisplay =
    testing::AddGlobalTestEnvironment(new Display);

}  // namespace

void PressKey(int scanCode) {
  FakeKey(scanCode, true);
}
void ReleaseKey(int scanCode) {
  FakeKey(scanCode, false);
}
void TapKey(int scanCode) {
  PressKey(scanCode);
  ReleaseKey(scanCode);
}

// What a window manager's close box sends.
void CloseWindow() {
  std::lock_guard<std::mutex> hold(x11.lock);
  if (!Ready()) return;
  const xcb_window_t kit = KitWindow();
  if (kit == XCB_NONE) return;
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = kit;
  message.type = x11.protocols;
  message.data.data32[0] = x11.deleteWindow;
  message.data.data32[1] = XCB_CURRENT_TIME;
  Check(xcb_send_event_checked(x11.connection, 0, kit, XCB_EVENT_MASK_NO_EVENT,
                               reinterpret_cast<const char*>(&message)),
        "WM_DELETE_WINDOW sent");
  Settle();
}

// What `kill` sends: the kit takes SIGTERM as a quit (and SIGINT, SIGHUP).
void AskToQuit() {
  ASSERT_EQ(kill(getpid(), SIGTERM), 0) << std::strerror(errno);
}

// The focus moved to the adapter's own window. The keys held here are let
// go of meanwhile, while that window has the focus, as a user who has
// switched to another window lets go of them: on X the keyboard is the
// server's, so a key still held when the focus comes back is down for the
// kit as well, which reads it as held (the KeymapNotify after the FocusIn).
// Released, they reach the window that has the focus, never the kit's.
void Deactivate() {
  std::lock_guard<std::mutex> hold(x11.lock);
  if (!Ready()) return;
  // A window manager still at the kit's new window would give it the
  // focus after this.
  if (KitWindow() == XCB_NONE) return;
  SetFocus(x11.focus);
  for (int code = 0; code < 256; ++code) {
    if (!x11.held[code]) continue;
    x11.held[code] = false;
    xcb_test_fake_input(x11.connection, XCB_KEY_RELEASE, x11.keycodes[code], XCB_CURRENT_TIME,
                        XCB_NONE, 0, 0, 0);
  }
  Settle();
}

// The focus given back to the kit's window, as a window manager gives it.
void Activate() {
  std::lock_guard<std::mutex> hold(x11.lock);
  if (!Ready()) return;
  const xcb_window_t kit = KitWindow();
  if (kit != XCB_NONE) SetFocus(kit);
}

bool ActivatingShowsAgain() {
  return false;
}

// A black window mapped over the kit's, then unmapped: the server paints
// it when it maps it, and the kit's window shows that black where it is
// not repainted once the server has sent it its Expose.
void Expose() {
  std::lock_guard<std::mutex> hold(x11.lock);
  if (!Ready()) return;
  const xcb_window_t kit = KitWindow();
  int x = 0, y = 0, width = 0, height = 0;
  if (kit == XCB_NONE || !Geometry(kit, &x, &y, &width, &height)) return;
  const uint32_t place[] = {uint32_t(x), uint32_t(y), uint32_t(width), uint32_t(height),
                            XCB_STACK_MODE_ABOVE};
  xcb_configure_window(x11.connection, x11.cover,
                       XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                           XCB_CONFIG_WINDOW_HEIGHT | XCB_CONFIG_WINDOW_STACK_MODE,
                       place);
  Check(xcb_map_window_checked(x11.connection, x11.cover), "the covering window mapped");
  Settle();
  Check(xcb_unmap_window_checked(x11.connection, x11.cover), "the covering window unmapped");
  Settle();
}

uint32_t ShownPixel(int x, int y) {
  std::lock_guard<std::mutex> hold(x11.lock);
  if (!Ready()) return 0;
  return ReadWindow(KitWindow(), x, y, 1, 1)[0];
}

std::vector<uint32_t> ShownScreen() {
  std::lock_guard<std::mutex> hold(x11.lock);
  if (!Ready()) return std::vector<uint32_t>(size_t(kAreaWidth) * kAreaHeight);
  return ReadWindow(KitWindow(), 0, 0, kAreaWidth, kAreaHeight);
}

std::vector<uint32_t> ShownWindow(int* width, int* height) {
  *width = *height = 0;
  std::lock_guard<std::mutex> hold(x11.lock);
  if (!Ready()) return {};
  const xcb_window_t kit = KitWindow();
  int x = 0, y = 0;
  if (kit == XCB_NONE || !Geometry(kit, &x, &y, width, height)) return {};
  return ReadWindow(kit, 0, 0, *width, *height);
}

// The kit reads the desktop's scale (GDK_SCALE, else Xft.dpi) when it
// starts, and sizes its window for it, centred on the screen, with the
// size hints of a window of fixed size. That is done here to the kit's
// window, as the kit would have done it: its size hints made those of the
// new size, then the window moved and sized, through the window manager
// where one runs. Returns once the server says the window has that size.
void ShowAtScale(int scale) {
  std::lock_guard<std::mutex> hold(x11.lock);
  if (!Ready()) return;
  const xcb_window_t kit = KitWindow();
  if (kit == XCB_NONE) return;
  const int width = kAreaWidth * scale, height = kAreaHeight * scale;
  const int screenWidth = x11.screen->width_in_pixels, screenHeight = x11.screen->height_in_pixels;
  if (width > screenWidth || height > screenHeight) {
    ADD_FAILURE() << "a screen of " << screenWidth << " x " << screenHeight
                  << " cannot hold the window at scale " << scale;
    return;
  }
  auto hints =
      Take(xcb_get_property_reply(x11.connection,
                                  xcb_get_property(x11.connection, 0, kit, XCB_ATOM_WM_NORMAL_HINTS,
                                                   XCB_ATOM_WM_SIZE_HINTS, 0, kHintsLength),
                                  nullptr));
  if (hints && hints->format == 32 &&
      xcb_get_property_value_length(hints.get()) == kHintsLength * 4) {
    uint32_t values[kHintsLength];
    std::memcpy(values, xcb_get_property_value(hints.get()), sizeof values);
    if (values[0] & kMinSizeFlag) values[5] = uint32_t(width), values[6] = uint32_t(height);
    if (values[0] & kMaxSizeFlag) values[7] = uint32_t(width), values[8] = uint32_t(height);
    xcb_change_property(x11.connection, XCB_PROP_MODE_REPLACE, kit, XCB_ATOM_WM_NORMAL_HINTS,
                        XCB_ATOM_WM_SIZE_HINTS, 32, kHintsLength, values);
  }
  DropEvents();
  const uint32_t place[] = {uint32_t((screenWidth - width) / 2),
                            uint32_t((screenHeight - height) / 2), uint32_t(width),
                            uint32_t(height)};
  Check(xcb_configure_window_checked(x11.connection, kit,
                                     XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y |
                                         XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                                     place),
        "the kit's window moved and sized");
  // Woken by the window's ConfigureNotify.
  const int64_t end = timing::NowMs() + kWaitMs;
  int x = 0, y = 0, shownWidth = 0, shownHeight = 0;
  while (Geometry(kit, &x, &y, &shownWidth, &shownHeight) &&
         (shownWidth != width || shownHeight != height) && timing::NowMs() < end) {
    AwaitEvent(int(end - timing::NowMs()));
  }
  EXPECT_EQ(shownWidth, width) << "the window's width at scale " << scale;
  EXPECT_EQ(shownHeight, height) << "the window's height at scale " << scale;
  Settle();
}

// The kit sends a frame's damaged rectangles alone, with MIT-SHM or
// PutImage.
bool SendsRectangles() {
  return true;
}

// Neither waits for the display's frame when pacing is off.
bool FlipsWaitForTheNextFrame() {
  return false;
}

// Whether the cursor the server shows now is drawn: any of its pixels not
// wholly transparent.
bool CursorDrawn() {
  auto cursor = Take(xcb_xfixes_get_cursor_image_reply(
      x11.connection, xcb_xfixes_get_cursor_image(x11.connection), nullptr));
  if (!cursor) {
    ADD_FAILURE() << "cannot read the cursor's image";
    return false;
  }
  const uint32_t* pixels = xcb_xfixes_get_cursor_image_cursor_image(cursor.get());
  const int count = xcb_xfixes_get_cursor_image_cursor_image_length(cursor.get());
  for (int i = 0; i < count; ++i) {
    if (pixels[i] >> 24 != 0) return true;
  }
  return false;
}

// The cursor the server shows with the pointer over the kit's window (put
// there with XTest), read with XFixes once it has stopped changing (the
// changes XFixes reports, DisplayCursorNotify).
bool CursorShown() {
  std::lock_guard<std::mutex> hold(x11.lock);
  if (!Ready()) return false;
  if (!x11.xfixes) {
    ADD_FAILURE() << "the X server has no XFixes extension: the cursor shown cannot be read";
    return false;
  }
  const xcb_window_t kit = KitWindow();
  int x = 0, y = 0, width = 0, height = 0;
  if (kit == XCB_NONE || !Geometry(kit, &x, &y, &width, &height)) return false;
  Check(xcb_test_fake_input_checked(x11.connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME,
                                    x11.screen->root, int16_t(x + width / 2),
                                    int16_t(y + height / 2), 0),
        "the pointer moved with XTest");
  Settle();
  AwaitQuiet(x11.cursorChanges);
  return CursorDrawn();
}

}  // namespace stimulus
