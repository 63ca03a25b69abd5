// InitKit and EndKit: the Windows kit's lifecycle, the one file that starts
// and ends every module, in order. Nothing calls back into it.
//
//   lifecycle.cpp          InitKit, EndKit
//     input.cpp            the window procedure, keys, pointer
//     text.cpp             SetFontSize, DrawString (GDI)
//     picture.cpp          LoadPicture, DrawPicture (WIC)
//     present.cpp          back screen (DIB section), flip, repaint
//     window.cpp           class, window, size for the monitor's scale
//     win32.cpp            the system's words for an error code; DIB sections
//   core/                  the kit's own rules, logging at the bottom
#include "core/lifecycle.h"

#include "core/config.h"
#include "core/log.h"
#include "core/pacing.h"
#include "core/texture.h"
#include "input.h"
#include "kit.h"
#include "kit_win32.h"
#include "picture.h"
#include "present.h"
#include "text.h"
#include "win32.h"
#include "window.h"

namespace {

struct Kit {
  HWND window = nullptr;
  UINT errorMode = 0;  // the process's error mode before InitKit
};

Kit kit;

// Every kit line also goes to the debugger's output: a program without a
// console (started from the Start menu) has no standard error to read. Set
// as the program starts, so that lines said before InitKit go there too.
void ToDebugger(const char* line) { OutputDebugStringA(line); }
const bool toDebugger = (KitErrorAlsoTo(ToDebugger), true);

int Abandon() {
  PicturesEnd();
  PresentEnd();
  EndWindow(kit.window);
  kit.window = nullptr;
  SetErrorMode(kit.errorMode);
  return -1;
}

}  // namespace

int InitKit() {
  (void)toDebugger;
  if (!KitMayStart()) return -1;
  // No modal dialog of the system's (a drive not ready, a crash report):
  // it would hang a run that nobody watches. Failures are said in lines.
  kit.errorMode = GetErrorMode();
  SetErrorMode(kit.errorMode | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX |
               SEM_NOOPENFILEERRORBOX);
  const KitConfig& config = Config();
  kit.window = OpenWindow(config);
  if (!kit.window) return Abandon();
  InputStart(kit.window);
  if (!PresentStart(kit.window, config)) return Abandon();
  PicturesStart();  // without WIC the kit runs on without pictures, as said
  ShowTheWindow(kit.window);
  PacingStart(DisplayRefreshHz());
  TextStart();  // without a font the kit runs on without text, as said
  KitStarted();
  return 0;
}

int EndKit() {
  if (!KitMayEnd()) return -1;
  KitEnding();
  PicturesEnd();
  TextEnd();
  TexturesEnd();
  InputEnd();
  PresentEnd();
  EndWindow(kit.window);
  kit.window = nullptr;
  SetErrorMode(kit.errorMode);
  KitEnded();
  return 0;
}

void* KitWin32Window() { return kit.window; }
