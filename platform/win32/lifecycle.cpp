// The Windows backend's start and end (core/backend.h), the one file that
// starts and ends every module of the backend, in order. The kit's
// operations are the core's; this backend fills in the hooks:
//
//   lifecycle.cpp          BackendStart, BackendEnd
//     input.cpp            the window procedure, BackendPump, BackendPointer
//     text.cpp             BackendFont*, BackendRasterise (GDI)
//     picture.cpp          BackendOpenPicture and the reads, BackendDecodePicture (WIC)
//     present.cpp          back screen (DIB section), BackendSend*, BackendSleep
//     window.cpp           class, window, size for the monitor's scale, full screen
//     win32.cpp            the system's words for an error code; DIB sections
//   core/                  the kit's operations and rules, logging at the bottom
#include "core/backend.h"
#include "core/log.h"
#include "win32/input.h"
#include "win32/kit_win32.h"
#include "win32/picture.h"
#include "win32/present.h"
#include "win32/win32.h"
#include "win32/window.h"

namespace {

struct Kit {
  HWND window = nullptr;
  UINT errorMode = 0;  // the process's error mode before the start
};

Kit kit;

// Every kit line also goes to the debugger's output: a program without a
// console (started from the Start menu) has no standard error to read. Set
// as the program starts, so that lines said before InitKit go there too.
void ToDebugger(const char* line) { OutputDebugStringA(line); }
const bool toDebugger = (KitErrorAlsoTo(ToDebugger), true);

void EndAll() {
  PicturesEnd();
  PumpEnd();
  BackScreenEnd();
  EndWindow(kit.window);
  kit.window = nullptr;
  SetErrorMode(kit.errorMode);
}

}  // namespace

bool BackendStart(const KitConfig& config) {
  (void)toDebugger;
  // No modal dialog of the system's (a drive not ready, a crash report):
  // it would hang a run that nobody watches. Failures are said in lines.
  kit.errorMode = GetErrorMode();
  SetErrorMode(kit.errorMode | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX |
               SEM_NOOPENFILEERRORBOX);
  kit.window = OpenWindow(config);
  if (!kit.window) {
    EndAll();
    return false;
  }
  PumpStart(kit.window, !config.windowed);
  if (!BackScreenStart(kit.window, config)) {
    EndAll();
    return false;
  }
  PicturesStart();  // without WIC the kit runs on without pictures, as said
  ShowTheWindow(kit.window);
  return true;
}

void BackendEnd() { EndAll(); }

void* TestWin32Window() {
  return kit.window;
}
