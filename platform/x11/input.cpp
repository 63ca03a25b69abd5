// X events reported to the core, the keys by their place on the keyboard,
// and the pointer (core/backend.h: Pump, Pointer, ShowCursor).
//
// Keys are known by XKB's names for the places of a PC keyboard (ESC,
// AE01, FK01, ...), which the server maps to its keycodes: the same key is
// keycode 9 under evdev's keycodes and xfree86's alike, but the arrows,
// the keypad's Enter and the right-hand Control and Alt have other
// keycodes under each. A server without XKB gets the main block, the
// keypad and the function keys, whose keycodes are the scan code plus 8
// under both sets.
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

#include "core/log.h"
#include "core/reports.h"
#include "unix/process.h"
#include "unix/window_system.h"
#include "x11/x11.h"
#include "x11/xkb.h"

namespace x11 {
namespace {

// XKB's key names and the PC scan code (set 1; 0x80 added for an extended
// key) of the key in that place.
struct NamedKey {
  char name[5];
  int scanCode;
};
constexpr NamedKey kNamedKeys[] = {
    {"ESC", 0x01},  {"AE01", 0x02}, {"AE02", 0x03}, {"AE03", 0x04}, {"AE04", 0x05},
    {"AE05", 0x06}, {"AE06", 0x07}, {"AE07", 0x08}, {"AE08", 0x09}, {"AE09", 0x0A},
    {"AE10", 0x0B}, {"AE11", 0x0C}, {"AE12", 0x0D}, {"BKSP", 0x0E}, {"TAB", 0x0F},
    {"AD01", 0x10}, {"AD02", 0x11}, {"AD03", 0x12}, {"AD04", 0x13}, {"AD05", 0x14},
    {"AD06", 0x15}, {"AD07", 0x16}, {"AD08", 0x17}, {"AD09", 0x18}, {"AD10", 0x19},
    {"AD11", 0x1A}, {"AD12", 0x1B}, {"RTRN", 0x1C}, {"LCTL", 0x1D}, {"AC01", 0x1E},
    {"AC02", 0x1F}, {"AC03", 0x20}, {"AC04", 0x21}, {"AC05", 0x22}, {"AC06", 0x23},
    {"AC07", 0x24}, {"AC08", 0x25}, {"AC09", 0x26}, {"AC10", 0x27}, {"AC11", 0x28},
    {"TLDE", 0x29}, {"LFSH", 0x2A}, {"BKSL", 0x2B}, {"AC12", 0x2B}, {"AB01", 0x2C},
    {"AB02", 0x2D}, {"AB03", 0x2E}, {"AB04", 0x2F}, {"AB05", 0x30}, {"AB06", 0x31},
    {"AB07", 0x32}, {"AB08", 0x33}, {"AB09", 0x34}, {"AB10", 0x35}, {"RTSH", 0x36},
    {"KPMU", 0x37}, {"LALT", 0x38}, {"SPCE", 0x39}, {"CAPS", 0x3A}, {"FK01", 0x3B},
    {"FK02", 0x3C}, {"FK03", 0x3D}, {"FK04", 0x3E}, {"FK05", 0x3F}, {"FK06", 0x40},
    {"FK07", 0x41}, {"FK08", 0x42}, {"FK09", 0x43}, {"FK10", 0x44}, {"NMLK", 0x45},
    {"SCLK", 0x46}, {"KP7", 0x47},  {"KP8", 0x48},  {"KP9", 0x49},  {"KPSU", 0x4A},
    {"KP4", 0x4B},  {"KP5", 0x4C},  {"KP6", 0x4D},  {"KPAD", 0x4E}, {"KP1", 0x4F},
    {"KP2", 0x50},  {"KP3", 0x51},  {"KP0", 0x52},  {"KPDL", 0x53}, {"FK11", 0x57},
    {"FK12", 0x58}, {"KPEN", 0x9C}, {"RCTL", 0x9D}, {"KPDV", 0xB5}, {"RALT", 0xB8},
    {"HOME", 0xC7}, {"UP", 0xC8},   {"PGUP", 0xC9}, {"LEFT", 0xCB}, {"RGHT", 0xCD},
    {"END", 0xCF},  {"DOWN", 0xD0}, {"PGDN", 0xD1}, {"INS", 0xD2},  {"DELE", 0xD3},
};

// Without XKB: keycodes of the main block, the keypad and the function keys
// are the scan code plus 8 under both keycode sets X servers use.
constexpr int kKeycodeOffset = 8;
constexpr int kLastPlainScanCode = 0x58;

// Events read while the window was being shown, before the first pump.
constexpr int kKeptEvents = 64;

struct Input {
  int scanCodeOf[256] = {};  // by keycode; 0: a key the kit does not know
  xcb_generic_event_t* kept[kKeptEvents] = {};
  int keptCount = 0;
  bool focused = true;   // the window has the keyboard's focus (as the core starts)
  bool hidden = false;   // minimised (_NET_WM_STATE_HIDDEN)
  bool unmapped = false; // iconified by a window manager without that state, or withdrawn
  bool active = true;    // as last reported: focused, neither hidden nor unmapped
  bool over = false;     // the pointer is in the window (entered, not left)
  int x = 0, y = 0;      // its last position in the window
  bool cursorShown = true;
  xcb_cursor_t blank = 0;  // the invisible cursor, made the first time it is asked for
};

Input input;

void PlainKeycodes() {
  for (const NamedKey& key : kNamedKeys) {
    if (key.scanCode <= kLastPlainScanCode) input.scanCodeOf[key.scanCode + kKeycodeOffset] = key.scanCode;
  }
}

int ScanCodeNamed(const char* name) {
  for (const NamedKey& key : kNamedKeys) {
    if (std::strncmp(key.name, name, 4) == 0) return key.scanCode;
  }
  return 0;
}

// The keycodes of the server's keyboard by name; false when XKB says none.
bool NamedKeycodes(const xcb_xkb_get_names_reply_t* names) {
  if (!(names->which & XCB_XKB_NAME_DETAIL_KEY_NAMES)) return false;
  xcb_xkb_get_names_value_list_t list{};
  xcb_xkb_get_names_value_list_unpack(xcb_xkb_get_names_value_list(const_cast<xcb_xkb_get_names_reply_t*>(names)), names->nTypes,
                                      names->indicators, names->virtualMods, names->groupNames,
                                      names->nKeys, names->nKeyAliases, names->nRadioGroups,
                                      names->which, &list);
  if (!list.keyNames) return false;
  bool any = false;
  for (int i = 0; i < names->nKeys; ++i) {
    const int keycode = names->firstKey + i;
    if (keycode < 0 || keycode > 255) continue;
    const int code = ScanCodeNamed(list.keyNames[i].name);
    input.scanCodeOf[keycode] = code;
    any = any || code != 0;
  }
  return any;
}

void Key(xcb_keycode_t keycode, bool down) {
  if (const int code = input.scanCodeOf[keycode]) ReportKeyChanged(code, down);
}

// The core hears of a change of "active": the focus, unless minimised.
void ReportActive() {
  const bool active = input.focused && !input.hidden && !input.unmapped;
  if (active == input.active) return;
  input.active = active;
  ReportFocusChanged(active);
}

void Focus(const xcb_focus_in_event_t* event, bool in) {
  // A grab (a window manager's key binding) moves no focus; nor does the
  // focus within the window, or the pointer's own.
  if (event->mode == XCB_NOTIFY_MODE_GRAB || event->mode == XCB_NOTIFY_MODE_UNGRAB) return;
  if (event->detail == XCB_NOTIFY_DETAIL_INFERIOR || event->detail == XCB_NOTIFY_DETAIL_POINTER) {
    return;
  }
  input.focused = in;
  ReportActive();
}

// Keys already held as the window gets the focus: the KeymapNotify that
// follows each FocusIn says which (one bit a keycode); each is down until
// its release comes.
void Keymap(const xcb_keymap_notify_event_t* event) {
  for (int keycode = 8; keycode < 256; ++keycode) {
    // The event holds keycodes 8 to 255; its first byte is the event's type.
    if (!(event->keys[keycode / 8 - 1] & (1 << (keycode % 8)))) continue;
    if (const int code = input.scanCodeOf[keycode]) ReportKeyChanged(code, true);
  }
}

// _NET_WM_STATE changed: minimised or not, and content to show again when
// the window comes back.
void WindowState() {
  const xcb_get_property_cookie_t cookie =
      xcb_get_property(server.connection, 0, server.window, server.atoms[kNetWmState],
                       XCB_ATOM_ATOM, 0, 64);
  xcb_generic_error_t* error = nullptr;
  auto* reply =
      static_cast<xcb_get_property_reply_t*>(AwaitReply(cookie.sequence, &error));
  std::free(error);
  bool hidden = false;
  if (reply && reply->format == 32) {
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
    const int count = xcb_get_property_value_length(reply) / 4;
    for (int i = 0; i < count; ++i) hidden = hidden || atoms[i] == server.atoms[kNetWmStateHidden];
  }
  std::free(reply);
  if (hidden == input.hidden) return;
  input.hidden = hidden;
  if (!hidden) ReportContentLost();
  ReportActive();
}

// A window manager's question whether the program still answers.
void AnswerPing(const xcb_client_message_event_t* event) {
  xcb_client_message_event_t answer = *event;
  answer.response_type = XCB_CLIENT_MESSAGE;
  answer.window = server.screen->root;
  xcb_send_event(server.connection, 0, server.screen->root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                 reinterpret_cast<const char*>(&answer));
}

void ClientMessage(const xcb_client_message_event_t* event) {
  if (event->type != server.atoms[kWmProtocols] || event->format != 32) return;
  const xcb_atom_t protocol = event->data.data32[0];
  if (protocol == server.atoms[kWmDeleteWindow]) {
    ReportQuitAsked();
  } else if (protocol == server.atoms[kNetWmPing]) {
    AnswerPing(event);
  }
}

void Configured(const xcb_configure_notify_event_t* event) {
  if (event->window != server.window) return;
  if (event->width == server.width && event->height == server.height) return;
  server.width = event->width;
  server.height = event->height;
  ReportWindowResized();
}

void Handle(const xcb_generic_event_t* event) {
  switch (event->response_type & 0x7F) {
    case 0:
      EndForError(reinterpret_cast<const xcb_generic_error_t*>(event));
    case XCB_KEY_PRESS:
      Key(reinterpret_cast<const xcb_key_press_event_t*>(event)->detail, true);
      break;
    case XCB_KEY_RELEASE:
      Key(reinterpret_cast<const xcb_key_release_event_t*>(event)->detail, false);
      break;
    case XCB_KEYMAP_NOTIFY:
      Keymap(reinterpret_cast<const xcb_keymap_notify_event_t*>(event));
      break;
    case XCB_FOCUS_IN:
      Focus(reinterpret_cast<const xcb_focus_in_event_t*>(event), true);
      break;
    case XCB_FOCUS_OUT:
      Focus(reinterpret_cast<const xcb_focus_in_event_t*>(event), false);
      break;
    case XCB_ENTER_NOTIFY: {
      const auto* enter = reinterpret_cast<const xcb_enter_notify_event_t*>(event);
      input.over = true;
      input.x = enter->event_x;
      input.y = enter->event_y;
      break;
    }
    case XCB_LEAVE_NOTIFY: {
      const auto* leave = reinterpret_cast<const xcb_leave_notify_event_t*>(event);
      if (leave->mode != XCB_NOTIFY_MODE_GRAB && leave->mode != XCB_NOTIFY_MODE_UNGRAB &&
          leave->detail != XCB_NOTIFY_DETAIL_INFERIOR) {
        input.over = false;
      }
      break;
    }
    case XCB_MOTION_NOTIFY: {
      const auto* motion = reinterpret_cast<const xcb_motion_notify_event_t*>(event);
      input.x = motion->event_x;
      input.y = motion->event_y;
      break;
    }
    case XCB_EXPOSE:
      if (reinterpret_cast<const xcb_expose_event_t*>(event)->count == 0) ReportContentLost();
      break;
    case XCB_MAP_NOTIFY:
      input.unmapped = false;
      ReportContentLost();
      ReportActive();
      break;
    case XCB_UNMAP_NOTIFY:
      if (reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->window == server.window) {
        input.unmapped = true;
        ReportActive();
      }
      break;
    case XCB_CONFIGURE_NOTIFY:
      Configured(reinterpret_cast<const xcb_configure_notify_event_t*>(event));
      break;
    case XCB_PROPERTY_NOTIFY: {
      const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
      if (property->window == server.window && property->atom == server.atoms[kNetWmState]) {
        WindowState();
      }
      break;
    }
    case XCB_CLIENT_MESSAGE:
      ClientMessage(reinterpret_cast<const xcb_client_message_event_t*>(event));
      break;
    case XCB_DESTROY_NOTIFY:
      if (reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window == server.window) {
        EndForLostWindow();
      }
      break;
    default:
      break;
  }
}

void HandleKept() {
  for (int i = 0; i < input.keptCount; ++i) {
    Handle(input.kept[i]);
    std::free(input.kept[i]);
    input.kept[i] = nullptr;
  }
  input.keptCount = 0;
}

// Every event waiting; true when there was one.
bool HandleWaiting() {
  bool any = input.keptCount > 0;
  HandleKept();
  while (xcb_generic_event_t* event = xcb_poll_for_event(server.connection)) {
    Handle(event);
    std::free(event);
    any = true;
  }
  return any;
}

}  // namespace

void InputStart(const xcb_xkb_get_names_reply_t* names) {
  input = Input{};
  if (!names || !NamedKeycodes(names)) {
    std::memset(input.scanCodeOf, 0, sizeof input.scanCodeOf);
    PlainKeycodes();
  }
}

void InputEnd() {
  for (int i = 0; i < input.keptCount; ++i) std::free(input.kept[i]);
  input = Input{};
}

void KeepEvent(xcb_generic_event_t* event) {
  if ((event->response_type & 0x7F) == 0) EndForError(reinterpret_cast<xcb_generic_error_t*>(event));
  if (input.keptCount == kKeptEvents) {
    // A flood while the window shows: the oldest goes, the latest is what counts.
    std::free(input.kept[0]);
    std::memmove(input.kept, input.kept + 1, sizeof input.kept[0] * (kKeptEvents - 1));
    --input.keptCount;
  }
  input.kept[input.keptCount++] = event;
}

void Pump(int waitMs) {
  if (!HandleWaiting() && waitMs > 0) {
    xcb_flush(server.connection);
    if (WaitReadable(waitMs)) HandleWaiting();
  }
  CheckConnection();
  if (ProcessQuitSignalled()) ReportQuitAsked();
}

// Over the window: where the last event put the pointer. Otherwise the
// server says where it is: outside the window's rectangle, that place;
// inside it, another window is on top, and there is no position.
bool Pointer(bool assumeOver, int* windowX, int* windowY) {
  if (assumeOver || input.over) {
    *windowX = input.x;
    *windowY = input.y;
    return true;
  }
  const xcb_query_pointer_cookie_t cookie = xcb_query_pointer(server.connection, server.window);
  xcb_generic_error_t* error = nullptr;
  auto* reply = static_cast<xcb_query_pointer_reply_t*>(AwaitReply(cookie.sequence, &error));
  if (error) EndForError(error);
  if (!reply) return false;
  const bool sameScreen = reply->same_screen;
  const int x = reply->win_x, y = reply->win_y;
  std::free(reply);
  if (!sameScreen) return false;
  if (x >= 0 && y >= 0 && x < server.width && y < server.height) return false;
  *windowX = x;
  *windowY = y;
  return true;
}

// Shown: the window takes its parent's cursor (the desktop's, or the
// window manager's frame's). Hidden: a cursor of no pixels, made once.
void ShowCursor(bool show) {
  if (show == input.cursorShown && (show || input.blank)) return;
  input.cursorShown = show;
  xcb_connection_t* c = server.connection;
  if (!show && !input.blank) {
    const xcb_pixmap_t empty = xcb_generate_id(c);
    xcb_create_pixmap(c, 1, empty, server.window, 1, 1);
    const xcb_gcontext_t clear = xcb_generate_id(c);
    const uint32_t zero = 0;
    xcb_create_gc(c, clear, empty, XCB_GC_FOREGROUND, &zero);
    const xcb_rectangle_t all{0, 0, 1, 1};
    xcb_poly_fill_rectangle(c, empty, clear, 1, &all);
    xcb_free_gc(c, clear);
    input.blank = xcb_generate_id(c);
    xcb_create_cursor(c, input.blank, empty, empty, 0, 0, 0, 0, 0, 0, 0, 0);
    xcb_free_pixmap(c, empty);
  }
  const uint32_t cursor = show ? uint32_t(XCB_CURSOR_NONE) : input.blank;
  xcb_change_window_attributes(c, server.window, XCB_CW_CURSOR, &cursor);
  xcb_flush(c);
}

}  // namespace x11
