// The X11 backend's start and end (x11::Start, x11::End): the window, its
// size for the desktop's scale, its identity, and its showing.
//
// The window is the drawing area times the desktop's scale (GDK_SCALE, else
// Xft.dpi from the screen's resource database, as GTK and Qt read it),
// bounded by the work area, centred on the screen RandR names primary, and
// of a fixed size (its minimum and maximum sizes), which most window
// managers float. Its identity: the program's own name as its title and its
// class (WM_CLASS; RESOURCE_NAME in the environment wins, as with Xlib's
// programs), which desktop shells match with the desktop entry's
// StartupWMClass; _NET_WM_PID with WM_CLIENT_MACHINE; the 64 x 64
// application icon, built into the kit (generated/window_icon.cpp); and
// WM_DELETE_WINDOW, the close button, with _NET_WM_PING answered.
//
// The start-up asks the server what it needs in batches of requests sent at
// once, each one round trip: the atoms, the extensions and the resource
// database; the window manager, the work area, the keyboard's key names and
// RandR's screens; RandR's CRTCs. Then the shared memory is set up
// (present.cpp), and the window is shown.
#include <unistd.h>
#include <xcb/randr.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "core/log.h"
#include "core/scale.h"
#include "unix/picture.h"
#include "unix/process.h"
#include "unix/window_system.h"
#include "x11/x11.h"
#include "x11/xkb.h"

extern const unsigned char kWindowIcon[];
extern const unsigned long kWindowIconSize;

namespace x11 {
namespace {

constexpr const char* kAtomNames[kAtomCount] = {
    "WM_PROTOCOLS",
    "WM_DELETE_WINDOW",
    "_NET_WM_PING",
    "_NET_WM_PID",
    "_NET_WM_NAME",
    "UTF8_STRING",
    "_NET_WM_ICON",
    "_NET_WORKAREA",
    "_NET_SUPPORTING_WM_CHECK",
    "_NET_WM_STATE",
    "_NET_WM_STATE_HIDDEN",
    "_NET_WM_STATE_FULLSCREEN",
    "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_NORMAL",
};

// The largest resource database read (in 4-byte units): far above any
// desktop's, which hold a few dozen lines.
constexpr uint32_t kResourcesLength = 1 << 16;

// WM_SIZE_HINTS' flags (ICCCM 4.1.2.3) and its length in 32-bit fields.
constexpr uint32_t kUserPosition = 1, kProgramPosition = 4, kProgramSize = 8, kMinSize = 16,
                   kMaxSize = 32;
constexpr int kSizeHintsFields = 18;
// WM_HINTS: input and initial state given; the normal state.
constexpr uint32_t kInputHint = 1, kStateHint = 2, kNormalState = 1;
constexpr int kWmHintsFields = 9;

// What the window's events are.
constexpr uint32_t kEventMask =
    XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE | XCB_EVENT_MASK_ENTER_WINDOW |
    XCB_EVENT_MASK_LEAVE_WINDOW | XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_EXPOSURE |
    XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_FOCUS_CHANGE |
    XCB_EVENT_MASK_KEYMAP_STATE | XCB_EVENT_MASK_PROPERTY_CHANGE;

struct Rectangle {
  int x = 0, y = 0, w = 0, h = 0;
};

// What the start-up learns of the server.
struct Desktop {
  char* resources = nullptr;  // RESOURCE_MANAGER, malloc'd; null: none
  bool windowManager = false;
  Rectangle display;  // the screen the window goes on
  Rectangle work;     // its work area; 0 x 0: unknown
  int refreshHz = 0;
  xcb_xkb_get_names_reply_t* keyNames = nullptr;
};

// The program's own name titles the window, as the kit's default title.
const char* ProgramName() {
#ifdef __GLIBC__
  if (program_invocation_short_name && *program_invocation_short_name) {
    return program_invocation_short_name;
  }
#endif
  return "practice";
}

template <typename Reply>
Reply* Await(unsigned int sequence) {
  xcb_generic_error_t* error = nullptr;
  auto* reply = static_cast<Reply*>(AwaitReply(sequence, &error));
  std::free(error);
  return reply;
}

bool Present(const xcb_extension_t* id) {
  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(server.connection,
                                                                        const_cast<xcb_extension_t*>(id));
  return extension && extension->present;
}

Rectangle Intersect(const Rectangle& a, const Rectangle& b) {
  const int left = std::max(a.x, b.x), top = std::max(a.y, b.y);
  const int right = std::min(a.x + a.w, b.x + b.w), bottom = std::min(a.y + a.h, b.y + b.h);
  if (right <= left || bottom <= top) return Rectangle{};
  return Rectangle{left, top, right - left, bottom - top};
}

// A mode's refresh rate, rounded to the nearest whole number.
int ModeRate(const xcb_randr_mode_info_t& mode) {
  double lines = mode.vtotal;
  if (mode.mode_flags & XCB_RANDR_MODE_FLAG_DOUBLE_SCAN) lines *= 2;
  if (mode.mode_flags & XCB_RANDR_MODE_FLAG_INTERLACE) lines /= 2;
  if (!mode.htotal || lines <= 0) return 0;
  return int(std::lround(double(mode.dot_clock) / (double(mode.htotal) * lines)));
}

// RandR's screens: the primary output's CRTC, else the first that shows
// anything, gives the place and the rate.
void ReadScreens(xcb_randr_get_screen_resources_current_reply_t* resources,
                 xcb_randr_get_output_primary_reply_t* primary, Desktop* desktop) {
  xcb_connection_t* c = server.connection;
  const int count = xcb_randr_get_screen_resources_current_crtcs_length(resources);
  const xcb_randr_crtc_t* crtcs = xcb_randr_get_screen_resources_current_crtcs(resources);
  constexpr int kMostCrtcs = 16;
  xcb_randr_get_crtc_info_cookie_t cookies[kMostCrtcs];
  const int asked = std::min(count, kMostCrtcs);
  for (int i = 0; i < asked; ++i) {
    cookies[i] = xcb_randr_get_crtc_info(c, crtcs[i], resources->config_timestamp);
  }
  const xcb_randr_mode_info_t* modes = xcb_randr_get_screen_resources_current_modes(resources);
  const int modeCount = xcb_randr_get_screen_resources_current_modes_length(resources);
  bool chosen = false, chosenPrimary = false;
  for (int i = 0; i < asked; ++i) {
    auto* crtc = Await<xcb_randr_get_crtc_info_reply_t>(cookies[i].sequence);
    if (!crtc || crtc->mode == XCB_NONE || crtc->width == 0) {
      std::free(crtc);
      continue;
    }
    bool isPrimary = false;
    const xcb_randr_output_t* outputs = xcb_randr_get_crtc_info_outputs(crtc);
    for (int o = 0; o < xcb_randr_get_crtc_info_outputs_length(crtc); ++o) {
      isPrimary = isPrimary || (primary && outputs[o] == primary->output);
    }
    if (!chosen || (isPrimary && !chosenPrimary)) {
      desktop->display = Rectangle{crtc->x, crtc->y, crtc->width, crtc->height};
      desktop->refreshHz = 0;
      for (int m = 0; m < modeCount; ++m) {
        if (modes[m].id == crtc->mode) desktop->refreshHz = ModeRate(modes[m]);
      }
      chosen = true;
      chosenPrimary = isPrimary;
    }
    std::free(crtc);
  }
}

// What the window's size and place come from: the window manager, the
// resource database, the work area, RandR's screens, and the key names.
Desktop AskTheServer(xcb_atom_t* atoms) {
  xcb_connection_t* c = server.connection;
  const xcb_window_t root = server.screen->root;
  Desktop desktop;
  desktop.display = Rectangle{0, 0, server.screen->width_in_pixels, server.screen->height_in_pixels};

  // The atoms, the extensions and the resource database.
  xcb_prefetch_extension_data(c, &xcb_shm_id);
  xcb_prefetch_extension_data(c, &xcb_randr_id);
  xcb_prefetch_extension_data(c, &xcb_xkb_id);
  xcb_prefetch_maximum_request_length(c);
  xcb_intern_atom_cookie_t atomCookies[kAtomCount];
  for (int i = 0; i < kAtomCount; ++i) {
    atomCookies[i] = xcb_intern_atom(c, 0, uint16_t(std::strlen(kAtomNames[i])), kAtomNames[i]);
  }
  const xcb_get_property_cookie_t resourcesCookie = xcb_get_property(
      c, 0, root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 0, kResourcesLength);
  for (int i = 0; i < kAtomCount; ++i) {
    auto* reply = Await<xcb_intern_atom_reply_t>(atomCookies[i].sequence);
    atoms[i] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
  }
  if (auto* reply = Await<xcb_get_property_reply_t>(resourcesCookie.sequence)) {
    const int length = xcb_get_property_value_length(reply);
    if (reply->format == 8 && length > 0) {
      desktop.resources = static_cast<char*>(std::malloc(size_t(length) + 1));
      if (desktop.resources) {
        std::memcpy(desktop.resources, xcb_get_property_value(reply), size_t(length));
        desktop.resources[length] = '\0';
      }
    }
    std::free(reply);
  }

  // The window manager, the work area, the key names, RandR's screens.
  const xcb_get_property_cookie_t managerCookie =
      xcb_get_property(c, 0, root, atoms[kNetSupportingWmCheck], XCB_ATOM_WINDOW, 0, 1);
  const xcb_get_property_cookie_t workCookie =
      xcb_get_property(c, 0, root, atoms[kNetWorkarea], XCB_ATOM_CARDINAL, 0, 4);
  const bool xkb = Present(&xcb_xkb_id);
  xcb_xkb_get_names_cookie_t namesCookie{};
  if (xkb) {
    xcb_discard_reply(c, xcb_xkb_use_extension(c, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION).sequence);
    // A key held repeats as presses alone, without the releases between.
    const uint32_t repeat = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
    xcb_discard_reply(c, xcb_xkb_per_client_flags(c, XCB_XKB_ID_USE_CORE_KBD, repeat, repeat, 0, 0, 0)
                             .sequence);
    namesCookie = xcb_xkb_get_names(c, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_NAME_DETAIL_KEY_NAMES);
  }
  const bool randr = Present(&xcb_randr_id);
  xcb_randr_get_screen_resources_current_cookie_t screensCookie{};
  xcb_randr_get_output_primary_cookie_t primaryCookie{};
  if (randr) {
    xcb_discard_reply(c, xcb_randr_query_version(c, 1, 5).sequence);
    screensCookie = xcb_randr_get_screen_resources_current(c, root);
    primaryCookie = xcb_randr_get_output_primary(c, root);
  }
  if (auto* reply = Await<xcb_get_property_reply_t>(managerCookie.sequence)) {
    desktop.windowManager = reply->format == 32 && xcb_get_property_value_length(reply) >= 4 &&
                            *static_cast<const xcb_window_t*>(xcb_get_property_value(reply)) != 0;
    std::free(reply);
  }
  Rectangle work;
  if (auto* reply = Await<xcb_get_property_reply_t>(workCookie.sequence)) {
    if (reply->format == 32 && xcb_get_property_value_length(reply) >= 16) {
      const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(reply));
      work = Rectangle{int(v[0]), int(v[1]), int(v[2]), int(v[3])};
    }
    std::free(reply);
  }
  if (xkb) desktop.keyNames = Await<xcb_xkb_get_names_reply_t>(namesCookie.sequence);
  if (randr) {
    auto* screens = Await<xcb_randr_get_screen_resources_current_reply_t>(screensCookie.sequence);
    auto* primary = Await<xcb_randr_get_output_primary_reply_t>(primaryCookie.sequence);
    if (screens) ReadScreens(screens, primary, &desktop);
    std::free(screens);
    std::free(primary);
  }
  // The work area on the window's screen; the whole screen where no window
  // manager says one.
  desktop.work = work.w > 0 ? Intersect(work, desktop.display) : desktop.display;
  return desktop;
}

void SetProperty(xcb_atom_t property, xcb_atom_t type, uint8_t format, uint32_t count,
                 const void* data) {
  xcb_change_property(server.connection, XCB_PROP_MODE_REPLACE, server.window, property, type,
                      format, count, data);
}

// WM_CLASS: the instance and the class, each ended by a NUL.
void SetClass(const char* name) {
  const char* chosen = std::getenv("RESOURCE_NAME");
  if (chosen && *chosen) name = chosen;
  const size_t length = std::strlen(name);
  char* both = static_cast<char*>(std::malloc(2 * length + 2));
  if (!both) return;
  std::memcpy(both, name, length + 1);
  std::memcpy(both + length + 1, name, length + 1);
  SetProperty(XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, uint32_t(2 * length + 2), both);
  std::free(both);
}

// _NET_WM_ICON: its width and height, then its pixels as 0xAARRGGBB.
void SetIcon() {
  DecodedPicture icon;
  if (!DecodeBuiltInPng(kWindowIcon, kWindowIconSize, "the window's icon", &icon)) return;
  const size_t count = size_t(icon.width) * size_t(icon.height);
  auto* words = static_cast<uint32_t*>(std::malloc((count + 2) * sizeof(uint32_t)));
  if (words) {
    words[0] = uint32_t(icon.width);
    words[1] = uint32_t(icon.height);
    const auto* bytes = reinterpret_cast<const uint8_t*>(icon.pixels);
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* p = bytes + i * 4;
      words[i + 2] = icon.rgbaBytes ? (uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 |
                                       uint32_t(p[1]) << 8 | p[2])
                                    : icon.pixels[i];
    }
    SetProperty(server.atoms[kNetWmIcon], XCB_ATOM_CARDINAL, 32, uint32_t(count + 2), words);
    std::free(words);
  } else {
    KitError("cannot set the window's icon: %s", std::strerror(ENOMEM));
  }
  std::free(icon.pixels);
}

void SetIdentity(const KitConfig& config, int width, int height, int x, int y) {
  const char* name = ProgramName();
  const uint32_t nameLength = uint32_t(std::strlen(name));
  SetProperty(XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, nameLength, name);
  SetProperty(server.atoms[kNetWmName], server.atoms[kUtf8String], 8, nameLength, name);
  SetClass(name);
  const uint32_t pid = uint32_t(getpid());
  SetProperty(server.atoms[kNetWmPid], XCB_ATOM_CARDINAL, 32, 1, &pid);
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) == 0 && *host) {
    SetProperty(XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, 8, uint32_t(std::strlen(host)), host);
  }
  const xcb_atom_t protocols[] = {server.atoms[kWmDeleteWindow], server.atoms[kNetWmPing]};
  SetProperty(server.atoms[kWmProtocols], XCB_ATOM_ATOM, 32, 2, protocols);
  const xcb_atom_t type = server.atoms[kNetWmWindowTypeNormal];
  SetProperty(server.atoms[kNetWmWindowType], XCB_ATOM_ATOM, 32, 1, &type);
  const uint32_t hints[kWmHintsFields] = {kInputHint | kStateHint, 1, kNormalState};
  SetProperty(XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, kWmHintsFields, hints);
  uint32_t size[kSizeHintsFields] = {};
  size[0] = kUserPosition | kProgramPosition | kProgramSize;
  size[1] = uint32_t(x);
  size[2] = uint32_t(y);
  size[3] = uint32_t(width);
  size[4] = uint32_t(height);
  if (config.windowed) {
    // A fixed size: the least and the most are the window's own.
    size[0] |= kMinSize | kMaxSize;
    size[5] = size[7] = uint32_t(width);
    size[6] = size[8] = uint32_t(height);
  } else {
    const xcb_atom_t full = server.atoms[kNetWmStateFullscreen];
    SetProperty(server.atoms[kNetWmState], XCB_ATOM_ATOM, 32, 1, &full);
  }
  SetProperty(XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, kSizeHintsFields, size);
  SetIcon();
}

// Maps the window and waits until it is shown; where no window manager
// gives it the focus, it takes the focus itself. A round trip after that,
// so that the focus and the keys held then have arrived before the first
// frame reads them. The events read meanwhile are kept for the first pump.
void Show(bool windowManager) {
  xcb_connection_t* c = server.connection;
  xcb_map_window(c, server.window);
  xcb_flush(c);
  for (bool mapped = false; !mapped;) {
    xcb_generic_event_t* event = xcb_poll_for_event(c);
    if (!event) {
      AwaitServer();
      continue;
    }
    const int type = event->response_type & 0x7F;
    mapped = type == XCB_MAP_NOTIFY &&
             reinterpret_cast<xcb_map_notify_event_t*>(event)->window == server.window;
    KeepEvent(event);
  }
  if (!windowManager) {
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_NONE, server.window, XCB_CURRENT_TIME);
  }
  std::free(Await<xcb_get_input_focus_reply_t>(xcb_get_input_focus(c).sequence));
}

// Undoes what a start made, in the reverse order.
bool Abandon() {
  WatchStartEnd();
  PresentEnd();
  InputEnd();
  Disconnect();
  ProcessEnd();
  return false;
}

}  // namespace

// The process is prepared (descriptors, signals) by BackendStart, before
// anything opens a file.
bool Start(const KitConfig& config) {
  WatchStartBegin();
  if (!Connect()) {
    WatchStartEnd();
    ProcessEnd();
    return false;
  }
  Desktop desktop = AskTheServer(server.atoms);
  server.refreshHz = desktop.refreshHz;

  int width = config.width, height = config.height;
  if (config.windowed) {
    const double scale = DesktopScaleOfX(std::getenv("GDK_SCALE"), desktop.resources);
    if (scale != 1) {
      WindowSizeForScale(scale, config.width, config.height, desktop.work.w, desktop.work.h,
                         &width, &height);
    }
  } else {
    width = desktop.display.w;
    height = desktop.display.h;
  }
  std::free(desktop.resources);
  const int x = desktop.display.x + (desktop.display.w - width) / 2;
  const int y = desktop.display.y + (desktop.display.h - height) / 2;

  xcb_connection_t* c = server.connection;
  server.window = xcb_generate_id(c);
  server.width = width;
  server.height = height;
  // No background: the server leaves what the window shows to the kit,
  // rather than clearing it before each repaint.
  const uint32_t values[] = {XCB_BACK_PIXMAP_NONE, 0, kEventMask, server.screen->default_colormap};
  xcb_create_window(c, server.screen->root_depth, server.window, server.screen->root,
                    int16_t(x), int16_t(y), uint16_t(width), uint16_t(height), 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, server.screen->root_visual,
                    XCB_CW_BACK_PIXMAP | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP,
                    values);
  InputStart(desktop.keyNames);
  std::free(desktop.keyNames);
  if (!PresentStart(config.width, config.height)) return Abandon();
  SetIdentity(config, width, height, x, y);
  Show(desktop.windowManager);
  CheckConnection();
  WatchStartEnd();
  return true;
}

void End() {
  PresentEnd();
  InputEnd();
  if (server.connection && server.window) {
    xcb_destroy_window(server.connection, server.window);
    xcb_flush(server.connection);
  }
  Disconnect();
  ProcessEnd();
}

}  // namespace x11
