// The tests' own Wayland compositor (see test_compositor.h).
#include "test_compositor.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>
#include <wayland-server.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "fractional-scale-v1-server-protocol.h"
#include "viewporter-server-protocol.h"
#include "xdg-decoration-unstable-v1-server-protocol.h"
#include "xdg-shell-server-protocol.h"

namespace testcomp {
namespace {

// The versions offered: those the kit binds, no more (wl_shm is
// libwayland-server's own, wl_display_init_shm).
constexpr int kCompositorVersion = 4;
// Version 5 of the seat is where wl_pointer gains frame events, which PointerAt sends only to
// pointers bound at that version or later.
constexpr int kSeatVersion = 5;
// Version 2 is where wl_output gains scale and done, which BindOutput sends only when the client
// bound at least that version.
constexpr int kOutputVersion = 2;
constexpr int kShellVersion = 2;
constexpr int kDecorationVersion = 1;
constexpr int kViewporterVersion = 1;
constexpr int kFractionalVersion = 1;

constexpr int kFrameIntervalMs = 16;  // frame callbacks answered at about 60 Hz
// This is the socket's name inside XDG_RUNTIME_DIR. The fractional test gives each run its own
// runtime folder, so the fixed name does not collide between runs.
constexpr char kSocketName[] = "wayland-test";

struct Surface;

// A surface's state as the client builds it up for its next commit.
struct Pending {
  // Null both when nothing was attached and when an attached buffer was destroyed before the
  // commit (BufferGone clears it). attached tells these apart, including a null attach.
  wl_resource* buffer = nullptr;
  bool attached = false;
  // Like the viewport destination below, the scale stays in Pending after a commit, so a value set
  // once applies to every later commit until changed. SurfaceCommit resets only buffer, attached
  // and damage.
  int scale = 1;
  // -1 x -1 is the unset destination, the value wp_viewport's set_destination uses to remove it.
  int destinationWidth = -1;
  int destinationHeight = -1;
  std::vector<Rect> damage;    // buffer pixels
  bool surfaceDamage = false;  // damage in surface units: taken as the whole buffer
};

// There is one Surface per wl_surface, allocated by CreateSurface and deleted in SurfaceDestroyed.
// The wl_surface resource's user data points here, and the xdg_surface and wp_viewport resources
// carry the same pointer.
struct Surface {
  wl_resource* resource = nullptr;
  Pending pending;
  // These are the committed scale and destination, copied from pending at each commit and recorded
  // in the window's Commit.
  int scale = 1;
  int destinationWidth = -1;
  int destinationHeight = -1;
  // Its link is either on one buffer's destroy list or initialised to itself, so wl_list_remove on
  // it is valid at attach, at commit and at surface destruction.
  wl_listener bufferGone{};  // the pending buffer destroyed before the commit
  bool window = false;       // the toplevel's surface
};

// All of the compositor's state lives in one static instance, replaced whole by Start and Stop.
// The protocol handlers and the test-facing functions below all read and write it, and it tracks a
// single toplevel.
struct Server {
  Options options;
  wl_display* display = nullptr;
  wl_event_loop* loop = nullptr;
  std::string error;

  Surface* window = nullptr;  // the toplevel's surface
  wl_resource* shellSurface = nullptr;
  wl_resource* toplevel = nullptr;
  wl_resource* fractional = nullptr;
  // configureSent gates the first buffer. acked becomes true only when the latest serial is
  // acknowledged, and SendConfigure does not clear it for later configures.
  uint32_t configureSerial = 0;
  bool configureSent = false;
  bool acked = false;
  int surfaceWidth = 0;  // configured, or the client's asked-for size
  int surfaceHeight = 0;
  // SurfaceSize reads these when the test configured no size, so pointer positions map through the
  // client's own size.
  int askedWidth = 0;  // the toplevel's min size, its own size
  int askedHeight = 0;

  std::vector<wl_resource*> pointers;
  std::vector<wl_resource*> keyboards;
  // The first PointerAt sends enter and later ones send motion. It is cleared only by Start or
  // Stop, since no leave is ever sent.
  bool pointerEntered = false;
  // Starts at 1 and is shared by configures and by keyboard and pointer events, each taking the
  // next value.
  uint32_t serial = 1;

  std::vector<wl_resource*> frameCallbacks;  // answered at the next frame time
  // 0 at start, so the first AnswerFrames call, with a large monotonic time, answers at once.
  long long lastFrameMs = 0;

  // Holds each accepted commit of the window made after the first configure, with or without a
  // buffer. shown is the window as composed from the damaged parts of each buffer.
  std::vector<Commit> commits;
  Image shown;
};

Server server;

// Uses the monotonic clock, so timeouts and the frame interval are not moved by changes to the
// wall clock.
long long NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// Input and frame events' times: milliseconds, wrapping.
uint32_t EventTime() {
  // Keeps the low 32 bits. The protocol gives event times no fixed base, so only differences
  // between them matter.
  return static_cast<uint32_t>(NowMs());
}

// Keeps only the first error for Error() and posts a protocol error, which has libwayland-server
// disconnect the client. Callers return straight after it.
void Fail(wl_resource* resource, uint32_t code, const std::string& what) {
  if (server.error.empty()) server.error = what;
  wl_resource_post_error(resource, code, "%s", what.c_str());
}

// Requests that need nothing done.
template <typename... Args>
void Ignore(wl_client*, wl_resource*, Args...) {}

// Handles the destroy or release request of most interfaces. Destroying the resource runs its
// destructor callback, which is where Server's lists and pointers are cleaned up.
void DestroyResource(wl_client*, wl_resource* resource) {
  wl_resource_destroy(resource);
}

// Valid for wl_surface resources made by CreateSurface, whose user data is the Surface.
Surface* SurfaceOf(wl_resource* resource) {
  return static_cast<Surface*>(wl_resource_get_user_data(resource));
}

// ---- The window's pixels ----

// The buffer's pixels (XRGB8888 or ARGB8888) as an image, alpha set.
bool ReadBuffer(wl_resource* buffer, Image* image) {
  // Null for a buffer that is not a shared-memory one, which this compositor cannot read.
  wl_shm_buffer* shm = wl_shm_buffer_get(buffer);
  if (!shm) return false;
  const uint32_t format = wl_shm_buffer_get_format(shm);
  if (format != WL_SHM_FORMAT_XRGB8888 && format != WL_SHM_FORMAT_ARGB8888) return false;
  image->width = wl_shm_buffer_get_width(shm);
  image->height = wl_shm_buffer_get_height(shm);
  // Rows may be padded, so each row is found by the stride in bytes, not by width times 4.
  const int stride = wl_shm_buffer_get_stride(shm);
  image->pixels.resize(size_t(image->width) * size_t(image->height));
  // Reads of client memory are bracketed so that libwayland-server can handle the client's pool
  // being shrunk during the read.
  wl_shm_buffer_begin_access(shm);
  const auto* data = static_cast<const unsigned char*>(wl_shm_buffer_get_data(shm));
  for (int y = 0; y < image->height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
    for (int x = 0; x < image->width; ++x) {
      // Alpha is forced opaque, so XRGB's undefined top byte and ARGB's transparency compare
      // alike. For example, 0x00336699 becomes 0xFF336699.
      image->pixels[size_t(y) * size_t(image->width) + size_t(x)] = row[x] | 0xFF000000u;
    }
  }
  wl_shm_buffer_end_access(shm);
  return true;
}

// The window's commit: what it carried, and the damaged parts of its
// buffer copied into what is shown.
void CommitWindow(Surface* surface) {
  // Scale and destination are the values SurfaceCommit has just applied, so a commit without a
  // buffer still records them.
  Pending& p = surface->pending;
  Commit commit;
  commit.bufferScale = surface->scale;
  commit.destinationWidth = surface->destinationWidth;
  commit.destinationHeight = surface->destinationHeight;
  if (p.attached && p.buffer) {
    Image buffer;
    // A buffer that cannot be read fails the client and records no commit.
    if (!ReadBuffer(p.buffer, &buffer)) {
      Fail(surface->resource, WL_SURFACE_ERROR_INVALID_SIZE,
           "the window's buffer is not XRGB8888 shm");
      return;
    }
    commit.attached = true;
    commit.bufferWidth = buffer.width;
    commit.bufferHeight = buffer.height;
    Image& shown = server.shown;
    // A new buffer size restarts the shown image in opaque black. Only damage reported from then
    // on fills it, and anything left undamaged is counted below.
    if (shown.width != buffer.width || shown.height != buffer.height) {
      shown.width = buffer.width;
      shown.height = buffer.height;
      shown.pixels.assign(buffer.pixels.size(), 0xFF000000u);
    }
    std::vector<Rect> damage = p.damage;
    // Surface-unit damage is not converted through scale or viewport. It counts as the whole
    // buffer: for a 1200 x 900 buffer, the rectangle 0, 0, 1200, 900.
    if (p.surfaceDamage) damage.push_back({0, 0, buffer.width, buffer.height});
    for (const Rect& d : damage) {
      // Each rectangle is clipped to the buffer: {-5, 0, 10, 10} on an 800-wide buffer gives x0 0
      // and x1 5, so columns 0 to 4 are copied.
      const int x0 = std::max(d.x, 0), y0 = std::max(d.y, 0);
      const int x1 = std::min(d.x + d.w, buffer.width), y1 = std::min(d.y + d.h, buffer.height);
      for (int y = y0; y < y1; ++y) {
        std::memcpy(&shown.pixels[size_t(y) * size_t(shown.width) + size_t(x0)],
                    &buffer.pixels[size_t(y) * size_t(buffer.width) + size_t(x0)],
                    size_t(std::max(x1 - x0, 0)) * 4);
      }
      // The area is that of the rectangle as sent, before clipping, and overlaps count twice. A
      // single whole-frame rectangle therefore gives width times height, the figure DamageHolds
      // compares against.
      commit.damageArea += long(d.w) * d.h;
    }
    commit.damage = damage;
    // After the copy, any pixel still differing from the buffer changed without damage, or has not
    // been drawn since a resize. A client that damages all it changes scores 0.
    for (size_t i = 0; i < buffer.pixels.size(); ++i) {
      if (shown.pixels[i] != buffer.pixels[i]) ++commit.undamagedChanges;
    }
  }
  server.commits.push_back(std::move(commit));
}

// The size is the test's Options size, 0 x 0 when none was set, which in xdg-shell leaves the size
// to the client. The xdg_surface configure with a fresh serial ends the sequence.
void SendConfigure() {
  wl_array states;
  wl_array_init(&states);
  *static_cast<uint32_t*>(wl_array_add(&states, sizeof(uint32_t))) = XDG_TOPLEVEL_STATE_ACTIVATED;
  xdg_toplevel_send_configure(server.toplevel, server.options.width, server.options.height,
                              &states);
  wl_array_release(&states);
  server.configureSerial = server.serial++;
  xdg_surface_send_configure(server.shellSurface, server.configureSerial);
  server.configureSent = true;
}

// ---- wl_surface ----

void BufferGone(wl_listener* listener, void*) {
  // Runs from the buffer's destroy signal, and wl_container_of finds the Surface around its
  // embedded listener. Clearing the buffer makes the next commit skip it instead of reading a
  // destroyed resource.
  Surface* surface = wl_container_of(listener, surface, bufferGone);
  surface->pending.buffer = nullptr;
  // Re-initialised after removal so the later removals in SurfaceAttach, SurfaceCommit or
  // SurfaceDestroyed find a self-linked entry.
  wl_list_remove(&listener->link);
  wl_list_init(&listener->link);
}

// The listener is first taken off any earlier pending buffer, so a second attach before a commit
// watches only the newest. The x, y offset is ignored.
void SurfaceAttach(wl_client*, wl_resource* resource, wl_resource* buffer, int32_t, int32_t) {
  Surface* s = SurfaceOf(resource);
  wl_list_remove(&s->bufferGone.link);
  wl_list_init(&s->bufferGone.link);
  s->pending.buffer = buffer;
  s->pending.attached = true;
  if (buffer) wl_resource_add_destroy_listener(buffer, &s->bufferGone);
}

// Surface-unit rectangles are not kept. A flag makes the commit treat the whole buffer as damaged.
void SurfaceDamage(wl_client*, wl_resource* resource, int32_t, int32_t, int32_t, int32_t) {
  SurfaceOf(resource)->pending.surfaceDamage = true;
}

// Buffer-pixel rectangles are stored as sent and clipped only when copied.
void SurfaceDamageBuffer(wl_client*, wl_resource* resource, int32_t x, int32_t y, int32_t w,
                         int32_t h) {
  SurfaceOf(resource)->pending.damage.push_back({x, y, w, h});
}

// Frame callbacks are answered at the next frame time, whether or not the
// commit that asked for them came yet (the kit asks and commits at once).
void SurfaceFrame(wl_client* client, wl_resource*, uint32_t id) {
  // wl_callback has only version 1.
  wl_resource* callback = wl_resource_create(client, &wl_callback_interface, 1, id);
  // The destructor removes the callback from the list whether AnswerFrames destroys it or the
  // client goes first, so the list holds no destroyed resource.
  wl_resource_set_implementation(callback, nullptr, nullptr, [](wl_resource* r) {
    auto& list = server.frameCallbacks;
    list.erase(std::remove(list.begin(), list.end(), r), list.end());
  });
  server.frameCallbacks.push_back(callback);
}

void SurfaceBufferScale(wl_client*, wl_resource* resource, int32_t scale) {
  // Scales below 1 are protocol errors, and the pending scale keeps its old value.
  if (scale < 1) {
    Fail(resource, WL_SURFACE_ERROR_INVALID_SCALE, "buffer scale " + std::to_string(scale));
    return;
  }
  SurfaceOf(resource)->pending.scale = scale;
}

// Scale and destination are applied first because the size check below divides the buffer by them.
void SurfaceCommit(wl_client*, wl_resource* resource) {
  Surface* s = SurfaceOf(resource);
  Pending& p = s->pending;
  s->scale = p.scale;
  s->destinationWidth = p.destinationWidth;
  s->destinationHeight = p.destinationHeight;
  // Without a viewport's destination a surface (the window's, the
  // pointer's) is its buffer over its scale, which must divide it.
  if (p.attached && p.buffer && s->destinationWidth < 0) {
    // Only shm buffers are checked: 1601 x 1200 at scale 2 fails, because 1601 % 2 is 1.
    if (wl_shm_buffer* shm = wl_shm_buffer_get(p.buffer)) {
      const int width = wl_shm_buffer_get_width(shm), height = wl_shm_buffer_get_height(shm);
      if (width % s->scale != 0 || height % s->scale != 0) {
        Fail(resource, WL_SURFACE_ERROR_INVALID_SIZE,
             std::string(s->window ? "window" : "cursor") + " buffer " + std::to_string(width) +
                 " x " + std::to_string(height) + " is not a multiple of its scale " +
                 std::to_string(s->scale));
        return;
      }
    }
  }
  // The window follows xdg-shell's start. The first commit must carry no buffer and is answered
  // with a configure, and buffers are accepted only after the configure is acknowledged.
  if (s->window) {
    if (!server.configureSent) {
      if (p.attached && p.buffer) {
        Fail(server.shellSurface, XDG_SURFACE_ERROR_UNCONFIGURED_BUFFER,
             "a buffer before the first configure");
        return;
      }
      SendConfigure();
    } else if (p.attached && !server.acked) {
      Fail(server.shellSurface, XDG_SURFACE_ERROR_UNCONFIGURED_BUFFER,
           "a buffer before the configure was acknowledged");
      return;
    } else {
      // Only the window's commits are recorded and shown. Other surfaces, such as the cursor's,
      // are checked above and released below.
      CommitWindow(s);
    }
  }
  // The buffer is released at once because its pixels were already copied. Its destroy listener is
  // taken off so it no longer watches that buffer.
  if (p.attached && p.buffer) {
    wl_buffer_send_release(p.buffer);
    wl_list_remove(&s->bufferGone.link);
    wl_list_init(&s->bufferGone.link);
  }
  // Only the state that lasts one commit is reset here. Scale and destination stay pending for
  // later commits.
  p.buffer = nullptr;
  p.attached = false;
  p.damage.clear();
  p.surfaceDamage = false;
}

const struct wl_surface_interface kSurfaceImpl = {
    .destroy = DestroyResource,
    .attach = SurfaceAttach,
    .damage = SurfaceDamage,
    .frame = SurfaceFrame,
    .set_opaque_region = Ignore,
    .set_input_region = Ignore,
    .commit = SurfaceCommit,
    .set_buffer_transform = Ignore,
    .set_buffer_scale = SurfaceBufferScale,
    .damage_buffer = SurfaceDamageBuffer,
    .offset = nullptr,  // version 5, not offered
};

// Takes the listener off any buffer still watched and forgets the window, so test-facing functions
// like PointerAt and KeyboardEnter stop using it.
void SurfaceDestroyed(wl_resource* resource) {
  Surface* s = SurfaceOf(resource);
  wl_list_remove(&s->bufferGone.link);
  if (server.window == s) server.window = nullptr;
  delete s;
}

// ---- wl_compositor, wl_region ----

const struct wl_region_interface kRegionImpl = {
    .destroy = DestroyResource, .add = Ignore, .subtract = Ignore};

// The surface takes the version of the wl_compositor it came from, which sets which wl_surface
// requests the client may send.
void CreateSurface(wl_client* client, wl_resource* resource, uint32_t id) {
  auto* s = new Surface;
  s->resource =
      wl_resource_create(client, &wl_surface_interface, wl_resource_get_version(resource), id);
  // The link starts self-linked so the first wl_list_remove in SurfaceAttach is valid.
  wl_list_init(&s->bufferGone.link);
  s->bufferGone.notify = BufferGone;
  wl_resource_set_implementation(s->resource, &kSurfaceImpl, s, SurfaceDestroyed);
}

// Regions are accepted and ignored, since opaque and input regions play no part here.
void CreateRegion(wl_client* client, wl_resource*, uint32_t id) {
  wl_resource* region = wl_resource_create(client, &wl_region_interface, 1, id);
  wl_resource_set_implementation(region, &kRegionImpl, nullptr, nullptr);
}

const struct wl_compositor_interface kCompositorImpl = {.create_surface = CreateSurface,
                                                        .create_region = CreateRegion};

// Bound at the version the client asks for, which libwayland-server limits to the global's
// advertised version.
void BindCompositor(wl_client* client, void*, uint32_t version, uint32_t id) {
  wl_resource* r = wl_resource_create(client, &wl_compositor_interface, int(version), id);
  wl_resource_set_implementation(r, &kCompositorImpl, nullptr, nullptr);
}

// ---- wl_seat ----

void RemoveFrom(std::vector<wl_resource*>* list, wl_resource* r) {
  // Erases every copy of r. The pointer and keyboard destructors use it.
  list->erase(std::remove(list->begin(), list->end(), r), list->end());
}

// set_cursor is ignored, though the cursor surface's commits still pass the scale check in
// SurfaceCommit.
const struct wl_pointer_interface kPointerImpl = {.set_cursor = Ignore, .release = DestroyResource};
const struct wl_keyboard_interface kKeyboardImpl = {.release = DestroyResource};

// Each pointer is listed so PointerAt reaches all of them, and its destructor unlists it.
void GetPointer(wl_client* client, wl_resource* seat, uint32_t id) {
  wl_resource* r =
      wl_resource_create(client, &wl_pointer_interface, wl_resource_get_version(seat), id);
  wl_resource_set_implementation(r, &kPointerImpl, nullptr,
                                 [](wl_resource* p) { RemoveFrom(&server.pointers, p); });
  server.pointers.push_back(r);
}

void GetKeyboard(wl_client* client, wl_resource* seat, uint32_t id) {
  wl_resource* r =
      wl_resource_create(client, &wl_keyboard_interface, wl_resource_get_version(seat), id);
  wl_resource_set_implementation(r, &kKeyboardImpl, nullptr,
                                 [](wl_resource* k) { RemoveFrom(&server.keyboards, k); });
  server.keyboards.push_back(r);
  // Keys are sent by evdev code, with no keymap to read them by.
  const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    wl_keyboard_send_keymap(r, WL_KEYBOARD_KEYMAP_FORMAT_NO_KEYMAP, fd, 0);
    close(fd);
  }
  if (wl_resource_get_version(r) >= WL_KEYBOARD_REPEAT_INFO_SINCE_VERSION) {
    // A rate of 0 turns key repeat off, so a key held in PressUntil gives one press rather than a
    // stream.
    wl_keyboard_send_repeat_info(r, 0, 0);
  }
}

// The seat advertises no touch capability, so asking for touch is a protocol error.
void GetTouch(wl_client*, wl_resource* seat, uint32_t) {
  Fail(seat, WL_SEAT_ERROR_MISSING_CAPABILITY, "no touch on this seat");
}

const struct wl_seat_interface kSeatImpl = {.get_pointer = GetPointer,
                                            .get_keyboard = GetKeyboard,
                                            .get_touch = GetTouch,
                                            .release = DestroyResource};

void BindSeat(wl_client* client, void*, uint32_t version, uint32_t id) {
  wl_resource* r = wl_resource_create(client, &wl_seat_interface, int(version), id);
  wl_resource_set_implementation(r, &kSeatImpl, nullptr, nullptr);
  wl_seat_send_capabilities(r, WL_SEAT_CAPABILITY_POINTER | WL_SEAT_CAPABILITY_KEYBOARD);
  if (version >= WL_SEAT_NAME_SINCE_VERSION) wl_seat_send_name(r, "seat0");
}

// ---- wl_output ----

const struct wl_output_interface kOutputImpl = {.release = DestroyResource};

// Sends a fixed 3840 x 2160 mode at 60000 mHz. The scale is the test's outputScale, for example 2
// in the cases without a preferred scale.
void BindOutput(wl_client* client, void*, uint32_t version, uint32_t id) {
  wl_resource* r = wl_resource_create(client, &wl_output_interface, int(version), id);
  wl_resource_set_implementation(r, &kOutputImpl, nullptr, nullptr);
  wl_output_send_geometry(r, 0, 0, 600, 340, WL_OUTPUT_SUBPIXEL_UNKNOWN, "test", "test",
                          WL_OUTPUT_TRANSFORM_NORMAL);
  wl_output_send_mode(r, WL_OUTPUT_MODE_CURRENT | WL_OUTPUT_MODE_PREFERRED, 3840, 2160, 60000);
  if (version >= WL_OUTPUT_SCALE_SINCE_VERSION) wl_output_send_scale(r, server.options.outputScale);
  if (version >= WL_OUTPUT_DONE_SINCE_VERSION) wl_output_send_done(r);
}

// ---- xdg-shell ----

void ToplevelMinSize(wl_client*, wl_resource*, int32_t width, int32_t height) {
  // Stores the minimum size, which SurfaceSize uses as the window's size when the test set none.
  server.askedWidth = width;
  server.askedHeight = height;
}

const struct xdg_toplevel_interface kToplevelImpl = {
    .destroy = DestroyResource,
    .set_parent = Ignore,
    .set_title = Ignore,
    .set_app_id = Ignore,
    .show_window_menu = Ignore,
    .move = Ignore,
    .resize = Ignore,
    .set_max_size = Ignore,
    .set_min_size = ToplevelMinSize,
    .set_maximized = Ignore,
    .unset_maximized = Ignore,
    .set_fullscreen = Ignore,
    .unset_fullscreen = Ignore,
    .set_minimized = Ignore,
};

void GetToplevel(wl_client* client, wl_resource* shellSurface, uint32_t id) {
  server.toplevel = wl_resource_create(client, &xdg_toplevel_interface,
                                       wl_resource_get_version(shellSurface), id);
  wl_resource_set_implementation(server.toplevel, &kToplevelImpl, nullptr,
                                 [](wl_resource*) { server.toplevel = nullptr; });
  // The xdg_surface's user data is its wl_surface's Surface, which becomes the window here.
  auto* surface = static_cast<Surface*>(wl_resource_get_user_data(shellSurface));
  surface->window = true;
  server.window = surface;
}

void GetPopup(wl_client*, wl_resource* resource, uint32_t, wl_resource*, wl_resource*) {
  Fail(resource, XDG_WM_BASE_ERROR_ROLE, "no popups here");
}

// Only the newest serial counts. An older acknowledgement leaves acked unchanged.
void AckConfigure(wl_client*, wl_resource*, uint32_t serial) {
  if (serial == server.configureSerial) server.acked = true;
}

const struct xdg_surface_interface kShellSurfaceImpl = {.destroy = DestroyResource,
                                                        .get_toplevel = GetToplevel,
                                                        .get_popup = GetPopup,
                                                        .set_window_geometry = Ignore,
                                                        .ack_configure = AckConfigure};

void CreatePositioner(wl_client*, wl_resource* resource, uint32_t) {
  Fail(resource, XDG_WM_BASE_ERROR_ROLE, "no positioners here");
}

// The xdg_surface carries its wl_surface's Surface as user data so GetToplevel can mark it as the
// window.
void GetShellSurface(wl_client* client, wl_resource* shell, uint32_t id, wl_resource* surface) {
  server.shellSurface =
      wl_resource_create(client, &xdg_surface_interface, wl_resource_get_version(shell), id);
  wl_resource_set_implementation(server.shellSurface, &kShellSurfaceImpl, SurfaceOf(surface),
                                 [](wl_resource*) { server.shellSurface = nullptr; });
}

const struct xdg_wm_base_interface kShellImpl = {.destroy = DestroyResource,
                                                 .create_positioner = CreatePositioner,
                                                 .get_xdg_surface = GetShellSurface,
                                                 .pong = Ignore};

void BindShell(wl_client* client, void*, uint32_t version, uint32_t id) {
  wl_resource* r = wl_resource_create(client, &xdg_wm_base_interface, int(version), id);
  wl_resource_set_implementation(r, &kShellImpl, nullptr, nullptr);
}

// ---- xdg-decoration: the compositor draws the frame (so libdecor is not loaded) ----

void DecorationSetMode(wl_client*, wl_resource* r, uint32_t) {
  // Answers every set_mode with server-side, whatever mode was asked for.
  zxdg_toplevel_decoration_v1_send_configure(r, ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
}

const struct zxdg_toplevel_decoration_v1_interface kDecorationImpl = {
    .destroy = DestroyResource, .set_mode = DecorationSetMode, .unset_mode = Ignore};

// No configure is sent until the client calls set_mode, and unset_mode is ignored.
void GetDecoration(wl_client* client, wl_resource* manager, uint32_t id, wl_resource*) {
  wl_resource* r = wl_resource_create(client, &zxdg_toplevel_decoration_v1_interface,
                                      wl_resource_get_version(manager), id);
  wl_resource_set_implementation(r, &kDecorationImpl, nullptr, nullptr);
}

const struct zxdg_decoration_manager_v1_interface kDecorationManagerImpl = {
    .destroy = DestroyResource, .get_toplevel_decoration = GetDecoration};

void BindDecorations(wl_client* client, void*, uint32_t version, uint32_t id) {
  wl_resource* r =
      wl_resource_create(client, &zxdg_decoration_manager_v1_interface, int(version), id);
  wl_resource_set_implementation(r, &kDecorationManagerImpl, nullptr, nullptr);
}

// ---- wp_viewporter ----

void ViewportDestination(wl_client*, wl_resource* r, int32_t width, int32_t height) {
  auto* s = static_cast<Surface*>(wl_resource_get_user_data(r));
  // -1 x -1 is the protocol's unset value. Any other size with a side of 0 or less is an error.
  const bool unset = width == -1 && height == -1;
  if (!unset && (width <= 0 || height <= 0)) {
    Fail(r, WP_VIEWPORT_ERROR_BAD_VALUE,
         "viewport destination " + std::to_string(width) + " x " + std::to_string(height));
    return;
  }
  if (!s) return;
  // The destination waits for the surface's next commit and stays pending after it, like the
  // scale.
  s->pending.destinationWidth = width;
  s->pending.destinationHeight = height;
}

const struct wp_viewport_interface kViewportImpl = {
    .destroy = DestroyResource, .set_source = Ignore, .set_destination = ViewportDestination};

void GetViewport(wl_client* client, wl_resource* viewporter, uint32_t id, wl_resource* surface) {
  wl_resource* r =
      wl_resource_create(client, &wp_viewport_interface, wl_resource_get_version(viewporter), id);
  wl_resource_set_implementation(r, &kViewportImpl, SurfaceOf(surface), nullptr);
}

const struct wp_viewporter_interface kViewporterImpl = {.destroy = DestroyResource,
                                                        .get_viewport = GetViewport};

void BindViewporter(wl_client* client, void*, uint32_t version, uint32_t id) {
  wl_resource* r = wl_resource_create(client, &wp_viewporter_interface, int(version), id);
  wl_resource_set_implementation(r, &kViewporterImpl, nullptr, nullptr);
}

// ---- wp_fractional_scale_v1 ----

const struct wp_fractional_scale_v1_interface kFractionalImpl = {.destroy = DestroyResource};

// Only the latest fractional-scale object is kept. The preferred scale is in 120ths (180 is 1.5)
// and is sent at once when the test gave one, while 0 sends nothing.
void GetFractionalScale(wl_client* client, wl_resource* manager, uint32_t id, wl_resource*) {
  server.fractional = wl_resource_create(client, &wp_fractional_scale_v1_interface,
                                         wl_resource_get_version(manager), id);
  wl_resource_set_implementation(server.fractional, &kFractionalImpl, nullptr,
                                 [](wl_resource*) { server.fractional = nullptr; });
  if (server.options.preferredScale > 0) {
    wp_fractional_scale_v1_send_preferred_scale(server.fractional,
                                                uint32_t(server.options.preferredScale));
  }
}

const struct wp_fractional_scale_manager_v1_interface kFractionalManagerImpl = {
    .destroy = DestroyResource, .get_fractional_scale = GetFractionalScale};

void BindFractional(wl_client* client, void*, uint32_t version, uint32_t id) {
  wl_resource* r =
      wl_resource_create(client, &wp_fractional_scale_manager_v1_interface, int(version), id);
  wl_resource_set_implementation(r, &kFractionalManagerImpl, nullptr, nullptr);
}

// At most once per 16 ms, all waiting callbacks are answered. The list is swapped out first
// because destroying each callback runs its destructor, which erases from server.frameCallbacks.
void AnswerFrames() {
  const long long now = NowMs();
  if (now - server.lastFrameMs < kFrameIntervalMs) return;
  server.lastFrameMs = now;
  std::vector<wl_resource*> callbacks;
  callbacks.swap(server.frameCallbacks);
  for (wl_resource* c : callbacks) {
    wl_callback_send_done(c, EventTime());
    wl_resource_destroy(c);
  }
}

}  // namespace

// Resets all state first, so nothing from a previous case carries over. If the socket or shm
// cannot be set up, it tears the display down and returns false.
bool Start(const Options& options, std::string* socket) {
  server = Server{};
  server.options = options;
  server.display = wl_display_create();
  if (!server.display) return false;
  server.loop = wl_display_get_event_loop(server.display);
  // The socket is made in XDG_RUNTIME_DIR: this process's, set to the test's folder.
  setenv("XDG_RUNTIME_DIR", options.runtimeDir.c_str(), 1);
  if (wl_display_add_socket(server.display, kSocketName) != 0 ||
      wl_display_init_shm(server.display) != 0) {
    Stop();
    return false;
  }
  // Globals are advertised at the fixed versions above, so clients cannot bind anything newer.
  wl_global_create(server.display, &wl_compositor_interface, kCompositorVersion, nullptr,
                   BindCompositor);
  wl_global_create(server.display, &wl_seat_interface, kSeatVersion, nullptr, BindSeat);
  wl_global_create(server.display, &wl_output_interface, kOutputVersion, nullptr, BindOutput);
  wl_global_create(server.display, &xdg_wm_base_interface, kShellVersion, nullptr, BindShell);
  wl_global_create(server.display, &zxdg_decoration_manager_v1_interface, kDecorationVersion,
                   nullptr, BindDecorations);
  wl_global_create(server.display, &wp_viewporter_interface, kViewporterVersion, nullptr,
                   BindViewporter);
  wl_global_create(server.display, &wp_fractional_scale_manager_v1_interface, kFractionalVersion,
                   nullptr, BindFractional);
  *socket = kSocketName;
  return true;
}

// Does nothing to the display when none exists. Clients are destroyed first so their resource
// destructors run while Server still holds the lists they edit.
void Stop() {
  if (server.display) {
    wl_display_destroy_clients(server.display);
    wl_display_destroy(server.display);
  }
  server = Server{};
}

// Flushes first so events queued by test calls reach the client, then waits up to ms for requests.
// It then answers due frames and flushes the replies.
void Dispatch(int ms) {
  wl_display_flush_clients(server.display);
  wl_event_loop_dispatch(server.loop, ms);
  AnswerFrames();
  wl_display_flush_clients(server.display);
}

// done is checked before each dispatch, so a condition that is already true returns at once. Each
// wait is at most 5 ms and never longer than what is left, so false comes close to the deadline.
bool WaitUntil(const std::function<bool()>& done, int ms) {
  const long long until = NowMs() + ms;
  for (;;) {
    if (done()) return true;
    const long long left = until - NowMs();
    if (left <= 0) return false;
    Dispatch(static_cast<int>(std::min<long long>(left, 5)));
  }
}

// Refers to the live vector, which later dispatches append to. Indexes stay valid, but iterators
// and element references may not.
const std::vector<Commit>& Commits() {
  return server.commits;
}
const Image& Shown() {
  return server.shown;
}

// Uses the configure size when both sides are positive and otherwise the client's asked size. In
// the floating 1.5 case that is 800 x 600.
void SurfaceSize(int* width, int* height) {
  const bool configured = server.options.width > 0 && server.options.height > 0;
  *width = configured ? server.options.width : server.askedWidth;
  *height = configured ? server.options.height : server.askedHeight;
}

// True once a configure is acknowledged and a buffer has been shown.
bool Mapped() {
  return server.acked && server.shown.width > 0;
}

std::string Error() {
  return server.error;
}

// Stored even before a fractional-scale object exists, so GetFractionalScale sends it when the
// client asks later.
void SendPreferredScale(int scale) {
  server.options.preferredScale = scale;
  if (server.fractional)
    wp_fractional_scale_v1_send_preferred_scale(server.fractional, uint32_t(scale));
  wl_display_flush_clients(server.display);
}

// Sent only once the toplevel and its xdg_surface exist. Otherwise the size waits in Options for
// the first configure.
void Configure(int width, int height) {
  server.options.width = width;
  server.options.height = height;
  if (server.toplevel && server.shellSurface) SendConfigure();
  wl_display_flush_clients(server.display);
}

// Sends enter with no keys held and modifiers cleared, each event taking its own serial.
void KeyboardEnter() {
  if (!server.window) return;
  wl_array keys;
  wl_array_init(&keys);
  for (wl_resource* k : server.keyboards) {
    wl_keyboard_send_enter(k, server.serial++, server.window->resource, &keys);
    wl_keyboard_send_modifiers(k, server.serial++, 0, 0, 0, 0);
  }
  wl_array_release(&keys);
  wl_display_flush_clients(server.display);
}

// Every keyboard gets the key with a fresh serial and the current event time.
void Key(int evdevCode, bool pressed) {
  for (wl_resource* k : server.keyboards) {
    wl_keyboard_send_key(k, server.serial++, EventTime(), uint32_t(evdevCode),
                         pressed ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
  }
  wl_display_flush_clients(server.display);
}

// Positions are in surface units, converted to wl_fixed_t in 1/256 steps. Nothing is sent before
// the window exists.
void PointerAt(double surfaceX, double surfaceY) {
  if (!server.window) return;
  const wl_fixed_t x = wl_fixed_from_double(surfaceX), y = wl_fixed_from_double(surfaceY);
  for (wl_resource* p : server.pointers) {
    if (!server.pointerEntered) {
      wl_pointer_send_enter(p, server.serial++, server.window->resource, x, y);
    } else {
      wl_pointer_send_motion(p, EventTime(), x, y);
    }
    if (wl_resource_get_version(p) >= WL_POINTER_FRAME_SINCE_VERSION) wl_pointer_send_frame(p);
  }
  // Counts as entered only if some pointer got the enter. With none bound, the next call sends
  // enter again.
  server.pointerEntered = !server.pointers.empty();
  wl_display_flush_clients(server.display);
}

}  // namespace testcomp
