// Drives a real program on a headless sway (tests/wayland/session.sh) for the
// Wayland end-to-end tests: where sway shows its window, screenshots of it
// (grim), the pointer (sway's "seat - cursor set"), keys and sway commands.
//
// Programs are started, signalled and waited for with tests/common's child
// processes; pixels are compared with screen_check. Nothing here needs X.
//
// Keys go through the tests' own virtual keyboard (virtual_input.c), which
// also gives the seat a pointer: a headless sway has no input devices, and
// without a pointer in the seat no window gets pointer events.
#pragma once

#include <sys/types.h>

#include <string>

#include "child_process.h"
#include "image.h"
#include "screen_check.h"

namespace wldriver {

using screen_check::Rect;

// Evdev key codes (linux/input-event-codes.h), as the virtual keyboard sends them.
inline constexpr int kKeyEscape = 1;
inline constexpr int kKeyF1 = 59;
inline constexpr int kKeyF2 = 60;

// The virtual keyboard and pointer, started once per test.
struct Input {
  child::Program program;
  int toInput = -1;   // its standard input: commands
  int fromInput = -1;  // its standard output: "ok" per command
};
// Starts `executable` with its standard input and output on pipes of ours,
// its standard error on ours: the ends we keep in `toChild` and `fromChild`.
// False when it cannot be started (nothing is left open then).
bool StartPiped(const std::string& executable, child::Program* program, int* toChild,
                int* fromChild);

// Starts `executable` (the built virtual_input) and waits until the seat has
// its devices. Returns false with a message on stderr when it cannot.
bool StartInput(const std::string& executable, Input* input);
void StopInput(Input* input);
// Presses (down) or releases a key by evdev code and waits until the
// compositor has taken it.
bool Key(Input& input, int code, bool down);
// Waits until the compositor has also sent the clients what came of the
// commands before (a key to the focused window): it sends them at the end
// of the turn that handled those, before it handles the next request.
bool Sync(Input& input);

// Where sway shows a process's window: its content in output pixels.
struct View {
  Rect content{0, 0, 0, 0};
  bool floating = false;
  bool focused = false;  // it has the keyboard focus
};
// The view of `pid` now; false when sway shows none.
bool FindView(pid_t pid, View* view);

// Runs "swaymsg COMMAND" (a sway command, e.g. "[pid=12] floating disable");
// true when sway says it succeeded.
bool SwayCommand(const std::string& command);

// Moves the pointer to output pixel (x, y).
bool MovePointer(int x, int y);

// Reads output pixels (grim); false when grim fails.
bool Screenshot(const Rect& area, Image* image);

}  // namespace wldriver
