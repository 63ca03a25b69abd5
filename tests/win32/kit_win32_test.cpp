// The Windows kit under Wine: key messages to scan codes (their virtual
// keys, extended and system keys), the window a close leaves, the pointer
// under another window, full screen, a gigabyte of text in a picture, the
// debugger's copy of each line, and the default face. The window is never
// shown to anyone (no display), so its input is posted to it as the system
// would send it. What every backend does alike is in the
// kit-contract suite (tests/contract).
#include <gtest/gtest.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// After windows.h.
#include <psapi.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "kit.h"
#include "png_forms.h"
#include "png_writer.h"
#include "temp_dir.h"
#include "win32/kit_win32.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

HWND Window() {
  return static_cast<HWND>(TestWin32Window());
}

// A key message's lParam: the scan code in bits 16-23, bit 24 for an
// extended key, bits 30 and 31 for a release.
LPARAM KeyParam(int scan, bool extended, bool release) {
  LPARAM param = 1 | (LPARAM(scan) << 16) | (extended ? LPARAM(1) << 24 : 0);
  if (release) param |= (LPARAM(1) << 30) | (LPARAM(1) << 31);
  return param;
}

uint32_t Pixel(int x, int y) {
  uint32_t pixel = 0;
  EXPECT_EQ(TestReadPixels(x, y, 1, 1, &pixel), 0);
  return pixel;
}

// The process's largest working set so far, in bytes.
size_t PeakWorkingSet() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  return counters.PeakWorkingSetSize;
}

class WindowsKit : public ::testing::Test {
 protected:
  void SetUp() override {
    ChangeWindowMode(1);
    SetScreenMode(800, 600, 16, 60);
    ASSERT_EQ(InitKit(), 0);
    TestSetPacing(false);
    SetDrawTarget(kBackScreen);
    ASSERT_FALSE(dir.path().empty());
  }
  void TearDown() override { EndKit(); }
  std::string Write(const std::string& name, const Bytes& bytes) { return dir.Write(name, bytes); }
  TempDir dir{"kit_win32_"};
};

TEST_F(WindowsKit, KeyMessagesGiveScanCodesOfSetOne) {
  const struct {
    const char* name;
    UINT message;  // the key going down; its release follows
    WPARAM virtualKey;
    int scan;
    bool extended;
    int want;     // IsKeyDown's code
    int notWant;  // the key in the same place of the other half (extended or not)
  } kCases[] = {
      {"Escape", WM_KEYDOWN, VK_ESCAPE, 0x01, false, kKeyEscape, 0x81},
      {"F1", WM_KEYDOWN, VK_F1, 0x3B, false, kKeyF1, 0xBB},
      {"F2", WM_KEYDOWN, VK_F2, 0x3C, false, kKeyF2, 0xBC},
      {"right Ctrl: extended", WM_KEYDOWN, VK_CONTROL, 0x1D, true, 0x9D, 0x1D},
      {"up arrow: extended", WM_KEYDOWN, VK_UP, 0x48, true, 0xC8, 0x48},
      {"keypad 8: the same scan code, not extended", WM_KEYDOWN, VK_NUMPAD8, 0x48, false, 0x48,
       0xC8},
      {"F10 comes as a system key", WM_SYSKEYDOWN, VK_F10, 0x44, false, 0x44, 0xC4},
      {"left Alt comes as a system key", WM_SYSKEYDOWN, VK_MENU, 0x38, false, 0x38, 0xB8},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const UINT up = c.message == WM_SYSKEYDOWN ? WM_SYSKEYUP : WM_KEYUP;
    PostMessageW(Window(), c.message, c.virtualKey, KeyParam(c.scan, c.extended, false));
    EXPECT_EQ(ProcessMessage(), 0);
    EXPECT_EQ(IsKeyDown(c.want), 1);
    EXPECT_EQ(IsKeyDown(c.notWant), 0);
    EXPECT_EQ(ProcessMessage(), 0);
    EXPECT_EQ(IsKeyDown(c.want), 1) << "a key held down stays down";
    PostMessageW(Window(), up, c.virtualKey, KeyParam(c.scan, c.extended, true));
    EXPECT_EQ(ProcessMessage(), 0);
    EXPECT_EQ(IsKeyDown(c.want), 0);
  }
  EXPECT_EQ(IsKeyDown(-1), 0);
  EXPECT_EQ(IsKeyDown(256), 0);
}

// Closed, the window stays until the program ends the kit (ProcessMessage
// answering -1 from then on is in the kit-contract suite).
TEST_F(WindowsKit, TheProgramNotTheCloseEndsTheWindow) {
  PostMessageW(Window(), WM_CLOSE, 0, 0);
  EXPECT_EQ(ProcessMessage(), -1);
  EXPECT_TRUE(IsWindow(Window()));
}

// The pointer in drawing-area pixels: over the window, mapped from its
// client area; outside it, outside 0..799 x 0..599; over the window but
// under another window on top, not over ours (-1, -1).
TEST_F(WindowsKit, ThePointerIsInDrawingAreaPixelsAndOutsideWhenNotOverTheWindow) {
  POINT origin{0, 0};
  ClientToScreen(Window(), &origin);
  auto pointAt = [&](int x, int y) {
    SetCursorPos(origin.x + x, origin.y + y);
    ProcessMessage();
    int px = 0, py = 0;
    EXPECT_EQ(GetMousePosition(&px, &py), 0);
    return std::make_pair(px, py);
  };
  EXPECT_EQ(pointAt(600, 225), std::make_pair(600, 225));
  EXPECT_EQ(pointAt(0, 0), std::make_pair(0, 0));
  EXPECT_EQ(pointAt(799, 599), std::make_pair(799, 599));
  if (origin.x >= 10) {
    EXPECT_EQ(pointAt(-10, 300), std::make_pair(-10, 300));
  }
  if (origin.y >= 10) {
    EXPECT_EQ(pointAt(400, -10), std::make_pair(400, -10));
  }

  // A window of another program's kind on top, over part of ours.
  // A plain window of its own class (a static control is transparent to
  // hit tests), that does not take the activation: the kit's window stays
  // active, and ProcessMessage does not pause.
  WNDCLASSW coverClass{};
  coverClass.lpfnWndProc = DefWindowProcW;
  coverClass.hInstance = GetModuleHandleW(nullptr);
  coverClass.lpszClassName = L"kit_win32_test_cover";
  RegisterClassW(&coverClass);
  HWND cover = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE,
                               coverClass.lpszClassName, L"cover", WS_POPUP, origin.x + 550,
                               origin.y + 200, 100, 50, nullptr, nullptr, coverClass.hInstance,
                               nullptr);
  ASSERT_NE(cover, nullptr);
  ShowWindow(cover, SW_SHOWNOACTIVATE);
  EXPECT_EQ(pointAt(600, 225), std::make_pair(-1, -1));
  EXPECT_EQ(pointAt(500, 225), std::make_pair(500, 225)) << "beside the cover, over ours";
  DestroyWindow(cover);
  UnregisterClassW(coverClass.lpszClassName, coverClass.hInstance);
  EXPECT_EQ(pointAt(600, 225), std::make_pair(600, 225));
}

// Full screen: a borderless window over its whole monitor, at the
// desktop's mode; the drawing area fitted into it between bars (aspect
// kept), and the pointer mapped back into drawing-area pixels.
TEST(WindowsKitFullScreen, CoversTheMonitorWithTheDrawingAreaFitted) {
  ChangeWindowMode(0);
  SetScreenMode(800, 600, 16, 60);
  ASSERT_EQ(InitKit(), 0);
  TestSetPacing(false);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(Window(), MONITOR_DEFAULTTOPRIMARY), &monitor));
  RECT window{};
  GetWindowRect(Window(), &window);
  EXPECT_TRUE(EqualRect(&window, &monitor.rcMonitor))
      << window.left << "," << window.top << " " << window.right << "," << window.bottom;
  EXPECT_EQ(GetWindowLongW(Window(), GWL_STYLE) & (WS_CAPTION | WS_THICKFRAME), 0);
  // The fit, computed here: the largest 4:3 rectangle in the monitor,
  // centred.
  const double width = monitor.rcMonitor.right - monitor.rcMonitor.left;
  const double height = monitor.rcMonitor.bottom - monitor.rcMonitor.top;
  const double scale = std::min(width / 800, height / 600);
  const double left = (width - 800 * scale) / 2, top = (height - 600 * scale) / 2;
  // Window pixels well inside a drawing-area pixel, so the rounding at the
  // pixel's edges does not matter here.
  for (const auto& [areaX, areaY] : {std::pair{400, 300}, std::pair{10, 20}, std::pair{790, 590}}) {
    SCOPED_TRACE(testing::Message() << areaX << ", " << areaY);
    SetCursorPos(monitor.rcMonitor.left + int(left + (areaX + 0.5) * scale),
                 monitor.rcMonitor.top + int(top + (areaY + 0.5) * scale));
    ProcessMessage();
    int x = 0, y = 0;
    ASSERT_EQ(GetMousePosition(&x, &y), 0);
    EXPECT_EQ(x, areaX);
    EXPECT_EQ(y, areaY);
  }
  EndKit();
  ChangeWindowMode(1);
}

// A text chunk of a gigabyte that is really there (a sparse file) is
// skipped unread: the picture loads, without reading or holding the
// gigabyte.
TEST_F(WindowsKit, AGigabyteOfTextIsSkippedUnread) {
  const Bytes sound = png::SolidRgba(8, 8, 10, 20, 30, 255);
  const size_t afterHeader = 8 + 25;  // the signature and IHDR
  const uint32_t length = 1u << 30;
  const fs::path path = dir.File("sparse.png");
  {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(sound.data()), std::streamsize(afterHeader));
    const char header[8] = {char(length >> 24), 0, 0, 0, 't', 'E', 'X', 't'};
    file.write(header, 8);
    file.seekp(std::streamoff(length) + 4, std::ios::cur);  // its data and checksum: a hole
    file.write(reinterpret_cast<const char*>(sound.data() + afterHeader),
               std::streamsize(sound.size() - afterHeader));
  }
  const size_t peakBefore = PeakWorkingSet();
  const int handle = LoadPicture(path.string().c_str(), 0);
  ASSERT_GE(handle, 0);
  ASSERT_EQ(DrawPicture(0, 0, handle, 1), 0);
  EXPECT_EQ(Pixel(7, 7) & 0xFFFFFF, 0x0A141Eu);
  // Reading the chunk would have taken a gigabyte; a bound far below it.
  EXPECT_LT(PeakWorkingSet() - peakBefore, size_t{256} << 20);
}

// What OutputDebugString hands a debugger: the DBG_PRINTEXCEPTION_C it
// raises, seen by a vectored handler as a debugger would see it.
std::string debuggerSaw;
LONG CALLBACK SeeDebugString(EXCEPTION_POINTERS* info) {
  constexpr DWORD kDebugPrint = 0x40010006;  // DBG_PRINTEXCEPTION_C
  if (info->ExceptionRecord->ExceptionCode == kDebugPrint &&
      info->ExceptionRecord->NumberParameters >= 2) {
    debuggerSaw += reinterpret_cast<const char*>(info->ExceptionRecord->ExceptionInformation[1]);
    return EXCEPTION_CONTINUE_EXECUTION;
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

// A program started from the Start menu has no standard error: each kit
// line goes to the debugger's output as well, before InitKit too.
TEST_F(WindowsKit, EveryLineAlsoGoesToTheDebuggersOutput) {
  void* handler = AddVectoredExceptionHandler(1, SeeDebugString);
  debuggerSaw.clear();
  testing::internal::CaptureStderr();
  LoadPicture("", 0);
  EndKit();
  FlipScreen();  // not initialised
  const std::string said = testing::internal::GetCapturedStderr();
  ASSERT_EQ(InitKit(), 0);
  RemoveVectoredExceptionHandler(handler);
  EXPECT_NE(said.find("kit: cannot load picture: no path given"), std::string::npos) << said;
  EXPECT_NE(debuggerSaw.find("kit: cannot load picture: no path given\n"), std::string::npos)
      << debuggerSaw;
  EXPECT_NE(debuggerSaw.find("kit: FlipScreen: the kit is not initialised\n"), std::string::npos)
      << debuggerSaw;
}

// The default face: "ＭＳ ゴシック" where it is installed, else the first
// Japanese face that draws both Japanese and ASCII (IPAGothic among
// Debian's fonts, not Droid Sans Fallback, which has Japanese only). The
// run says which it installed, in KIT_WIN32_WANT_FACE.
TEST_F(WindowsKit, TheDefaultFaceIsMsGothicWhereInstalledElseOneThatDrawsBoth) {
  // Read as UTF-16 and made UTF-8: the C library's getenv gives the
  // system's code page, where the name is question marks.
  wchar_t wide[64] = {};
  char want[192] = {};
  if (GetEnvironmentVariableW(L"KIT_WIN32_WANT_FACE", wide, 64) == 0) {
    GTEST_SKIP() << "KIT_WIN32_WANT_FACE does not say which faces there are";
  }
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, want, sizeof want, nullptr, nullptr);
  ASSERT_NE(TestFontName(), nullptr);
  EXPECT_STREQ(TestFontName(), want);
}

}  // namespace
