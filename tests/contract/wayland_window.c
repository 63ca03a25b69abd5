// A plain window of the kit-contract suite's Wayland adapter
// (stimulus_wayland.cpp), a client of its own beside the kit's: focused
// through the compositor, it takes the keyboard focus away from the kit's
// window, as another program's window would.
//
// An xdg-shell toplevel (app_id "kit-contract-other") showing one grey
// colour in a wl_shm buffer at whatever size the compositor gives it (its
// own, 320 x 240, where it gives none). It answers the shell's pings and
// acknowledges each configure, so that the compositor sees a live client,
// and shows no pointer over itself (a null cursor at each enter): the
// adapter parks the pointer here, out of the screenshots it takes.
// Prints "ok" once the compositor has its first frame, and ends at the end
// of its standard input (or when the compositor goes).
#define _GNU_SOURCE
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <wayland-client.h>

#include "xdg-shell-client-protocol.h"

enum { kOwnWidth = 320, kOwnHeight = 240 };
static const uint32_t kGrey = 0xFF606060u;

static struct {
  struct wl_display* display;
  struct wl_compositor* compositor;
  struct wl_shm* shm;
  struct xdg_wm_base* shell;
  struct wl_seat* seat;
  struct wl_pointer* pointer;
  struct wl_surface* surface;
  struct xdg_surface* shellSurface;
  struct xdg_toplevel* toplevel;
  struct wl_buffer* buffer;
  int bufferWidth, bufferHeight;
  int width, height;  // asked for by the last configure; 0: our own
  int configured;
  int failed;
} window;

static void Global(void* data, struct wl_registry* registry, uint32_t name,
                   const char* interface, uint32_t version) {
  (void)data;
  (void)version;
  if (strcmp(interface, wl_compositor_interface.name) == 0) {
    window.compositor = wl_registry_bind(registry, name, &wl_compositor_interface, 1);
  } else if (strcmp(interface, wl_shm_interface.name) == 0) {
    window.shm = wl_registry_bind(registry, name, &wl_shm_interface, 1);
  } else if (strcmp(interface, xdg_wm_base_interface.name) == 0) {
    window.shell = wl_registry_bind(registry, name, &xdg_wm_base_interface, 1);
  } else if (strcmp(interface, wl_seat_interface.name) == 0 && !window.seat) {
    window.seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
  }
}

static void GlobalRemove(void* data, struct wl_registry* registry, uint32_t name) {
  (void)data;
  (void)registry;
  (void)name;
}

static const struct wl_registry_listener kRegistryListener = {Global, GlobalRemove};

static void PointerEnter(void* data, struct wl_pointer* pointer, uint32_t serial,
                         struct wl_surface* surface, wl_fixed_t x, wl_fixed_t y) {
  (void)data;
  (void)surface;
  (void)x;
  (void)y;
  wl_pointer_set_cursor(pointer, serial, NULL, 0, 0);
}

static void PointerLeave(void* data, struct wl_pointer* pointer, uint32_t serial,
                         struct wl_surface* surface) {
  (void)data;
  (void)pointer;
  (void)serial;
  (void)surface;
}

static void PointerMotion(void* data, struct wl_pointer* pointer, uint32_t time, wl_fixed_t x,
                          wl_fixed_t y) {
  (void)data;
  (void)pointer;
  (void)time;
  (void)x;
  (void)y;
}

static void PointerButton(void* data, struct wl_pointer* pointer, uint32_t serial, uint32_t time,
                          uint32_t button, uint32_t state) {
  (void)data;
  (void)pointer;
  (void)serial;
  (void)time;
  (void)button;
  (void)state;
}

static void PointerAxis(void* data, struct wl_pointer* pointer, uint32_t time, uint32_t axis,
                        wl_fixed_t value) {
  (void)data;
  (void)pointer;
  (void)time;
  (void)axis;
  (void)value;
}

// Version 1 of the seat: the pointer's later events are never sent.
static const struct wl_pointer_listener kPointerListener = {.enter = PointerEnter,
                                                            .leave = PointerLeave,
                                                            .motion = PointerMotion,
                                                            .button = PointerButton,
                                                            .axis = PointerAxis};

static void SeatCapabilities(void* data, struct wl_seat* seat, uint32_t capabilities) {
  (void)data;
  if ((capabilities & WL_SEAT_CAPABILITY_POINTER) && !window.pointer) {
    window.pointer = wl_seat_get_pointer(seat);
    wl_pointer_add_listener(window.pointer, &kPointerListener, NULL);
  }
}

static const struct wl_seat_listener kSeatListener = {.capabilities = SeatCapabilities};

static void Ping(void* data, struct xdg_wm_base* shell, uint32_t serial) {
  (void)data;
  xdg_wm_base_pong(shell, serial);
}

static const struct xdg_wm_base_listener kShellListener = {Ping};

static void BufferRelease(void* data, struct wl_buffer* buffer) {
  (void)data;
  (void)buffer;
}

static const struct wl_buffer_listener kBufferListener = {BufferRelease};

// A buffer of the size asked for, all grey, attached and committed. The
// old one goes: the compositor keeps what it showed until the new one is
// there.
static void Draw(void) {
  const int width = window.width > 0 ? window.width : kOwnWidth;
  const int height = window.height > 0 ? window.height : kOwnHeight;
  if (!window.buffer || width != window.bufferWidth || height != window.bufferHeight) {
    const size_t size = (size_t)width * (size_t)height * 4;
    const int fd = memfd_create("kit-contract-other", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, (off_t)size) != 0) {
      if (fd >= 0) close(fd);
      window.failed = 1;
      return;
    }
    uint32_t* pixels = mmap(NULL, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED) {
      close(fd);
      window.failed = 1;
      return;
    }
    for (size_t i = 0; i < size / 4; ++i) pixels[i] = kGrey;
    munmap(pixels, size);
    struct wl_shm_pool* pool = wl_shm_create_pool(window.shm, fd, (int32_t)size);
    if (window.buffer) wl_buffer_destroy(window.buffer);
    window.buffer = wl_shm_pool_create_buffer(pool, 0, width, height, width * 4,
                                              WL_SHM_FORMAT_XRGB8888);
    wl_buffer_add_listener(window.buffer, &kBufferListener, NULL);
    wl_shm_pool_destroy(pool);
    close(fd);
    window.bufferWidth = width;
    window.bufferHeight = height;
  }
  wl_surface_attach(window.surface, window.buffer, 0, 0);
  wl_surface_damage(window.surface, 0, 0, width, height);
  wl_surface_commit(window.surface);
}

static void SurfaceConfigure(void* data, struct xdg_surface* surface, uint32_t serial) {
  (void)data;
  xdg_surface_ack_configure(surface, serial);
  window.configured = 1;
  Draw();
}

static const struct xdg_surface_listener kSurfaceListener = {SurfaceConfigure};

static void ToplevelConfigure(void* data, struct xdg_toplevel* toplevel, int32_t width,
                              int32_t height, struct wl_array* states) {
  (void)data;
  (void)toplevel;
  (void)states;
  window.width = width;
  window.height = height;
}

// Closed by the compositor: it stays, the adapter ends it.
static void ToplevelClose(void* data, struct xdg_toplevel* toplevel) {
  (void)data;
  (void)toplevel;
}

// Version 1 of the shell: the toplevel's later events are never sent.
static const struct xdg_toplevel_listener kToplevelListener = {.configure = ToplevelConfigure,
                                                               .close = ToplevelClose};

int main(void) {
  window.display = wl_display_connect(NULL);
  if (!window.display) {
    fprintf(stderr, "wayland_window: cannot connect to the Wayland display\n");
    return 1;
  }
  struct wl_registry* registry = wl_display_get_registry(window.display);
  wl_registry_add_listener(registry, &kRegistryListener, NULL);
  wl_display_roundtrip(window.display);
  if (!window.compositor || !window.shm || !window.shell) {
    fprintf(stderr, "wayland_window: the compositor offers no %s\n",
            !window.compositor ? "wl_compositor" : !window.shm ? "wl_shm" : "xdg_wm_base");
    return 1;
  }
  xdg_wm_base_add_listener(window.shell, &kShellListener, NULL);
  if (window.seat) wl_seat_add_listener(window.seat, &kSeatListener, NULL);
  window.surface = wl_compositor_create_surface(window.compositor);
  window.shellSurface = xdg_wm_base_get_xdg_surface(window.shell, window.surface);
  xdg_surface_add_listener(window.shellSurface, &kSurfaceListener, NULL);
  window.toplevel = xdg_surface_get_toplevel(window.shellSurface);
  xdg_toplevel_add_listener(window.toplevel, &kToplevelListener, NULL);
  xdg_toplevel_set_title(window.toplevel, "kit contract: another window");
  xdg_toplevel_set_app_id(window.toplevel, "kit-contract-other");
  wl_surface_commit(window.surface);
  while (!window.configured && !window.failed) {
    if (wl_display_dispatch(window.display) < 0) {
      fprintf(stderr, "wayland_window: the compositor has gone\n");
      return 1;
    }
  }
  // The first frame committed and taken by the compositor.
  if (window.failed || wl_display_roundtrip(window.display) < 0) {
    fprintf(stderr, "wayland_window: cannot show the window\n");
    return 1;
  }
  setvbuf(stdout, NULL, _IOLBF, 0);
  printf("ok\n");

  struct pollfd watched[2] = {{STDIN_FILENO, POLLIN, 0},
                              {wl_display_get_fd(window.display), POLLIN, 0}};
  for (;;) {
    while (wl_display_prepare_read(window.display) != 0) {
      wl_display_dispatch_pending(window.display);
    }
    wl_display_flush(window.display);
    if (poll(watched, 2, -1) < 0) {
      wl_display_cancel_read(window.display);
      continue;
    }
    if (watched[1].revents & POLLIN) {
      if (wl_display_read_events(window.display) < 0) break;
    } else {
      wl_display_cancel_read(window.display);
    }
    if (watched[1].revents & (POLLERR | POLLHUP)) break;
    if (wl_display_dispatch_pending(window.display) < 0 || window.failed) break;
    if (watched[0].revents & (POLLIN | POLLHUP)) {
      char bytes[64];
      if (read(STDIN_FILENO, bytes, sizeof bytes) <= 0) break;  // end of input: done
    }
  }
  wl_display_disconnect(window.display);
  return 0;
}
