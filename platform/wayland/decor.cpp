// The window's frame drawn by libdecor, on a compositor that draws none
// (offers no xdg-decoration: GNOME's mutter, weston). libdecor then makes
// the xdg-shell toplevel itself, draws the title bar and borders in
// subsurfaces with its plugin, and hands over each configure.
//
// The library is loaded only there, at run time: on a compositor that draws
// the frame itself it and its plugin's libraries (cairo, pango) would be
// loaded for nothing. Without it the window shows with no frame.
#include "wayland/decor.h"

#include <dlfcn.h>
#include <libdecor.h>

#include "wayland/wayland.h"

namespace wayland {
namespace {

constexpr const char* kLibrary = "libdecor-0.so.0";

// The library's functions the backend calls, looked up by name.
struct Library {
  void* handle = nullptr;
  decltype(&libdecor_new) create = nullptr;
  decltype(&libdecor_unref) unref = nullptr;
  decltype(&libdecor_decorate) decorate = nullptr;
  decltype(&libdecor_frame_unref) frameUnref = nullptr;
  decltype(&libdecor_frame_set_title) setTitle = nullptr;
  decltype(&libdecor_frame_set_app_id) setAppId = nullptr;
  decltype(&libdecor_frame_set_min_content_size) setMinSize = nullptr;
  decltype(&libdecor_frame_set_max_content_size) setMaxSize = nullptr;
  decltype(&libdecor_frame_set_fullscreen) setFullscreen = nullptr;
  decltype(&libdecor_frame_map) map = nullptr;
  decltype(&libdecor_frame_commit) commit = nullptr;
  decltype(&libdecor_state_new) stateNew = nullptr;
  decltype(&libdecor_state_free) stateFree = nullptr;
  decltype(&libdecor_configuration_get_content_size) contentSize = nullptr;
  decltype(&libdecor_configuration_get_window_state) windowState = nullptr;
};

struct Decor {
  Library lib;
  libdecor* context = nullptr;
  libdecor_frame* frame = nullptr;
  DecorConfigured configured = nullptr;
  bool shown = false;  // the first configure came (the program's first frame follows it)
};

Decor decor;

template <typename T>
bool Find(T* to, const char* name) {
  *to = reinterpret_cast<T>(dlsym(decor.lib.handle, name));
  return *to != nullptr;
}

// Loaded once and kept: its plugin's libraries may not all be unloaded
// safely.
bool Load() {
  Library& l = decor.lib;
  if (l.handle) return true;
  l.handle = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  if (!l.handle) return false;
  if (Find(&l.create, "libdecor_new") && Find(&l.unref, "libdecor_unref") &&
      Find(&l.decorate, "libdecor_decorate") && Find(&l.frameUnref, "libdecor_frame_unref") &&
      Find(&l.setTitle, "libdecor_frame_set_title") &&
      Find(&l.setAppId, "libdecor_frame_set_app_id") &&
      Find(&l.setMinSize, "libdecor_frame_set_min_content_size") &&
      Find(&l.setMaxSize, "libdecor_frame_set_max_content_size") &&
      Find(&l.setFullscreen, "libdecor_frame_set_fullscreen") &&
      Find(&l.map, "libdecor_frame_map") && Find(&l.commit, "libdecor_frame_commit") &&
      Find(&l.stateNew, "libdecor_state_new") && Find(&l.stateFree, "libdecor_state_free") &&
      Find(&l.contentSize, "libdecor_configuration_get_content_size") &&
      Find(&l.windowState, "libdecor_configuration_get_window_state")) {
    return true;
  }
  dlclose(l.handle);
  l = Library{};
  return false;
}

// libdecor's own errors (a compositor it cannot work with) leave the
// window without a frame; nothing the program can do about them.
void Error(libdecor*, libdecor_error, const char*) {}

// The interfaces' reserved members stay null.
libdecor_interface MakeInterface() {
  libdecor_interface made{};
  made.error = Error;
  return made;
}

libdecor_interface kInterface = MakeInterface();

// A configure: the content's size (none: the window's own) and whether the
// window is active, applied, then acknowledged with that size.
void Configure(libdecor_frame* frame, libdecor_configuration* configuration, void*) {
  int width = 0, height = 0;
  if (!decor.lib.contentSize(configuration, frame, &width, &height)) width = height = 0;
  libdecor_window_state state = LIBDECOR_WINDOW_STATE_NONE;
  const bool stated = decor.lib.windowState(configuration, &state);
  const bool shown = decor.shown;
  decor.configured(width, height, stated, (state & LIBDECOR_WINDOW_STATE_ACTIVE) != 0);
  int contentWidth = 0, contentHeight = 0;
  SurfaceSize(&contentWidth, &contentHeight);
  libdecor_state* size = decor.lib.stateNew(contentWidth, contentHeight);
  decor.lib.commit(frame, size, configuration);
  decor.lib.stateFree(size);
  decor.shown = true;
  if (shown) ConfigureAcknowledged();
}

void Close(libdecor_frame*, void*) { DecorClosed(); }

// The frame's subsurfaces are synchronised with the window's surface: a
// change of theirs shows with the window's next commit.
void Commit(libdecor_frame*, void*) { wl_surface_commit(Surface()); }

void DismissPopup(libdecor_frame*, const char*, void*) {}

libdecor_frame_interface MakeFrameInterface() {
  libdecor_frame_interface made{};
  made.configure = Configure;
  made.close = Close;
  made.commit = Commit;
  made.dismiss_popup = DismissPopup;
  return made;
}

libdecor_frame_interface kFrameInterface = MakeFrameInterface();

}  // namespace

bool DecorStart(const KitConfig& config, const char* title, DecorConfigured configured) {
  if (!Load()) return false;
  decor.configured = configured;
  decor.context = decor.lib.create(Connection().display, &kInterface);
  if (!decor.context) {
    DecorEnd();
    return false;
  }
  decor.frame = decor.lib.decorate(decor.context, Surface(), &kFrameInterface, nullptr);
  if (!decor.frame) {
    DecorEnd();
    return false;
  }
  decor.lib.setTitle(decor.frame, title);
  decor.lib.setAppId(decor.frame, title);
  if (config.windowed) {
    decor.lib.setMinSize(decor.frame, config.width, config.height);
    decor.lib.setMaxSize(decor.frame, config.width, config.height);
  } else {
    decor.lib.setFullscreen(decor.frame, nullptr);
  }
  decor.lib.map(decor.frame);
  return true;
}

void DecorEnd() {
  if (decor.frame) decor.lib.frameUnref(decor.frame);
  if (decor.context) decor.lib.unref(decor.context);
  decor.frame = nullptr;
  decor.context = nullptr;
  decor.configured = nullptr;
  decor.shown = false;
}

}  // namespace wayland
