// A virtual keyboard and pointer for the Wayland end-to-end tests, in the
// compositor's seat: a headless compositor has no input devices, so without
// them no window gets keys, and no window gets pointer events however the
// compositor's cursor is moved (sway's "seat - cursor set X Y" moves it).
//
// It uploads the standard evdev keymap (rules evdev, model pc105, layout us),
// so key numbers are Linux input event codes (KEY_ESC 1, KEY_F1 59, ...) and
// reach the program as the scan codes of the physical keys. Tools that
// upload a keymap of their own, with keycodes made up per symbol, make the
// program see other keys.
//
// Reads one command a line from standard input and answers "ok" (or
// "error ...") once the compositor has handled it:
//   down CODE     press the key with that evdev code
//   up CODE       release it
//   sync          only answer (the keyboard is ready)
// Ends at end of input, releasing whatever is still held; both devices go
// with the connection.
#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

enum { kKeyCount = 256 };

static struct {
  struct wl_display* display;
  struct wl_seat* seat;
  struct zwp_virtual_keyboard_manager_v1* manager;
  struct zwp_virtual_keyboard_v1* keyboard;
  struct zwlr_virtual_pointer_manager_v1* pointers;
  struct zwlr_virtual_pointer_v1* pointer;
  int held[kKeyCount];
} board;

static void Global(void* data, struct wl_registry* registry, uint32_t name,
                   const char* interface, uint32_t version) {
  (void)data;
  (void)version;
  if (strcmp(interface, wl_seat_interface.name) == 0 && !board.seat) {
    board.seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
  } else if (strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0) {
    board.manager =
        wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1);
  } else if (strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0) {
    board.pointers =
        wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1);
  }
}

static void GlobalRemove(void* data, struct wl_registry* registry, uint32_t name) {
  (void)data;
  (void)registry;
  (void)name;
}

static const struct wl_registry_listener kRegistryListener = {Global, GlobalRemove};

static uint32_t NowMs(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (uint32_t)(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

// The evdev keymap as text, in a memory file the compositor maps.
static int UploadKeymap(void) {
  struct xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  if (!context) return 0;
  const struct xkb_rule_names names = {"evdev", "pc105", "us", "", ""};
  struct xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
  char* text = keymap ? xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1) : NULL;
  int ok = 0;
  if (text) {
    const size_t size = strlen(text) + 1;
    const int fd = memfd_create("keymap", MFD_CLOEXEC);
    if (fd >= 0 && write(fd, text, size) == (ssize_t)size) {
      zwp_virtual_keyboard_v1_keymap(board.keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                     (uint32_t)size);
      ok = 1;
    }
    if (fd >= 0) close(fd);
    free(text);
  }
  xkb_keymap_unref(keymap);
  xkb_context_unref(context);
  return ok;
}

static void Key(int code, int down) {
  zwp_virtual_keyboard_v1_key(board.keyboard, NowMs(), (uint32_t)code,
                              down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
  board.held[code] = down;
}

int main(void) {
  board.display = wl_display_connect(NULL);
  if (!board.display) {
    fprintf(stderr, "virtual_input: cannot connect to the Wayland display\n");
    return 1;
  }
  struct wl_registry* registry = wl_display_get_registry(board.display);
  wl_registry_add_listener(registry, &kRegistryListener, NULL);
  wl_display_roundtrip(board.display);
  if (!board.seat || !board.manager || !board.pointers) {
    fprintf(stderr, "virtual_input: the compositor offers no %s\n",
            !board.seat ? "seat" : !board.manager ? "virtual keyboard" : "virtual pointer");
    return 1;
  }
  board.pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(board.pointers, board.seat);
  board.keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(board.manager, board.seat);
  if (!UploadKeymap()) {
    fprintf(stderr, "virtual_input: cannot make the evdev keymap (xkb-data installed?)\n");
    return 1;
  }
  setvbuf(stdout, NULL, _IOLBF, 0);
  char line[64];
  while (fgets(line, sizeof line, stdin)) {
    char verb[16];
    int code = -1;
    const int fields = sscanf(line, "%15s %d", verb, &code);
    const int isKey = fields == 2 && code > 0 && code < kKeyCount;
    if (fields >= 1 && strcmp(verb, "down") == 0 && isKey) {
      Key(code, 1);
    } else if (fields >= 1 && strcmp(verb, "up") == 0 && isKey) {
      Key(code, 0);
    } else if (fields < 1 || strcmp(verb, "sync") != 0) {
      printf("error: cannot read '%.*s'\n", (int)strcspn(line, "\n"), line);
      continue;
    }
    if (wl_display_roundtrip(board.display) < 0) {
      printf("error: the compositor has gone\n");
      return 1;
    }
    printf("ok\n");
  }
  for (int code = 0; code < kKeyCount; ++code) {
    if (board.held[code]) Key(code, 0);
  }
  zwp_virtual_keyboard_v1_destroy(board.keyboard);
  zwlr_virtual_pointer_v1_destroy(board.pointer);
  wl_display_roundtrip(board.display);
  wl_display_disconnect(board.display);
  return 0;
}
