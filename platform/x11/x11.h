// What the X11 backend's files share: the connection to the X server, the
// screen and its visual, the kit's window and the atoms it names, and the
// waits on the server that end the process when it goes.
//
//   window.cpp      x11::Start, x11::End: the window, its size and identity
//     connection.cpp  the connection, its loss, refused requests, replies
//     present.cpp     the back screen, MIT-SHM or PutImage strips, pacing
//     input.cpp       events to the core, keys by XKB name, the pointer
#pragma once

#include <xcb/xcb.h>

#include <cstdint>

struct xcb_xkb_get_names_reply_t;

namespace x11 {

// The atoms the backend names, interned together at the start.
enum AtomName {
  kWmProtocols,
  kWmDeleteWindow,
  kNetWmPing,
  kNetWmPid,
  kNetWmName,
  kUtf8String,
  kNetWmIcon,
  kNetWorkarea,
  kNetSupportingWmCheck,
  kNetWmState,
  kNetWmStateHidden,
  kNetWmStateFullscreen,
  kNetWmWindowType,
  kNetWmWindowTypeNormal,
  kAtomCount
};

struct Server {
  xcb_connection_t* connection = nullptr;
  const char* displayName = "";  // DISPLAY, as the lines name it
  xcb_screen_t* screen = nullptr;
  const xcb_visualtype_t* visual = nullptr;  // the root window's
  xcb_window_t window = 0;
  int width = 0;  // the window's size in pixels, as last configured
  int height = 0;
  int refreshHz = 0;  // RandR's rate of the window's screen; 0: unknown
  xcb_atom_t atoms[kAtomCount] = {};
  int fd = -1;
};

extern Server server;

// ---- connection.cpp ----

// Opens the display DISPLAY names and finds its screen. False after the
// kit's line (no display, refused, no descriptor free).
bool Connect();
void Disconnect();
// The connection broke: the kit's line, then the process ends at once, with
// status 1 while the program runs and 255 while InitKit is at work.
[[noreturn]] void EndForLostDisplay();
// Ends as above when the connection has broken.
void CheckConnection();
// The window destroyed by another client: the kit's line, and the same end.
[[noreturn]] void EndForLostWindow();
// An error the server sent for a request of ours (the window destroyed by
// another client, a request refused): the kit's line and the end.
[[noreturn]] void EndForError(const xcb_generic_error_t* error);
// The reply to request `sequence` (malloc'd; the caller frees it), waited
// for on the connection's descriptor: a lost display ends the process.
// Null with `*error` set (malloc'd) when the server refused it.
void* AwaitReply(unsigned int sequence, xcb_generic_error_t** error);
// One look of a wait on the server (for a reply, an event): a lost display
// ends the process.
void AwaitServer();
// From the start of x11::Start to its end: a quit signal that the server
// keeps waiting ends the start-up a while later, with the kit's line and
// status 255 (a thread of its own, ended with the start-up).
void WatchStartBegin();
void WatchStartEnd();
// Waits up to `ms` for the connection to have something to read; false
// when it has nothing yet.
bool WaitReadable(int ms);

// ---- input.cpp ----

// The keys by the names XKB gives the server's keycodes (`names` null: the
// keycodes of a server without XKB); after Connect, before the window shows.
void InputStart(const xcb_xkb_get_names_reply_t* names);
void InputEnd();
// An event read while the window was being shown: kept, in order, for the
// first Pump.
void KeepEvent(xcb_generic_event_t* event);

// ---- present.cpp ----

// The back screen for the drawing area, in the screen's pixel format, and
// how it reaches the window: MIT-SHM where the server can share memory
// with the kit, PutImage otherwise. False after the kit's line (a screen
// the kit cannot draw to).
bool PresentStart(int width, int height);
void PresentEnd();

}  // namespace x11
