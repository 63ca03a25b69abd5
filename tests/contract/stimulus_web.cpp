// The stimuli on the web kit: DOM events dispatched in the page, as the
// browser delivers them to it (keys to the focused canvas, bubbling to the
// window the kit listens on), and what only the browser can do (hide the
// page, show it again) asked of the runner that drives the browser
// (run_in_browser.py) through the page's kitStimulus.ask
// (contract_page.js), as is a scale (the device-pixel ratio). The canvas
// is read back through its own WebGL2 context; the program's time on the
// page's thread stands for its thread's CPU time.
//
// An action of Later runs from the browser's event loop while the program
// is suspended in a wait (ASYNCIFY); the events it makes are dispatched
// once it has returned, from the event loop, as the browser's own are:
// dispatched from inside it, they would resume the suspended program
// while the action's own frames were still on the stack.
#include <emscripten.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "stimulus.h"

namespace stimulus {
namespace {

// The key in each scan code's place on a PC keyboard, as KeyboardEvent.code
// names it (the key's place whatever the layout), with the key value and
// location a US layout gives it: written out here rather than taken from
// the kit, whose own table is what is tested.
struct WebKey {
  int scanCode;
  const char* code;
  const char* key;
  int location;  // 0 standard, 1 left, 2 right, 3 keypad
};
constexpr WebKey kKeys[] = {
    {0x01, "Escape", "Escape", 0},        {0x02, "Digit1", "1", 0},
    {0x0B, "Digit0", "0", 0},             {0x10, "KeyQ", "q", 0},
    {0x1C, "Enter", "Enter", 0},          {0x1D, "ControlLeft", "Control", 1},
    {0x1E, "KeyA", "a", 0},               {0x2A, "ShiftLeft", "Shift", 1},
    {0x2C, "KeyZ", "z", 0},               {0x38, "AltLeft", "Alt", 1},
    {0x39, "Space", " ", 0},              {0x3B, "F1", "F1", 0},
    {0x3C, "F2", "F2", 0},                {0x44, "F10", "F10", 0},
    {0x48, "Numpad8", "8", 3},            {0x57, "F11", "F11", 0},
    {0x58, "F12", "F12", 0},              {0x9C, "NumpadEnter", "Enter", 3},
    {0x9D, "ControlRight", "Control", 2}, {0xB8, "AltRight", "Alt", 2},
    {0xC8, "ArrowUp", "ArrowUp", 0},      {0xCB, "ArrowLeft", "ArrowLeft", 0},
    {0xCD, "ArrowRight", "ArrowRight", 0}, {0xD0, "ArrowDown", "ArrowDown", 0},
    {0xD3, "Delete", "Delete", 0},
};

// A key event to the element that has the keyboard (the kit's canvas takes
// it at its start), bubbling to the document and the window.
EM_JS(void, DispatchKey, (const char* code, const char* key, int location, int down), {
  const init = {code: UTF8ToString(code), key: UTF8ToString(key), location: location,
                bubbles: true, cancelable: true, composed: true};
  kitStimulus.deliver(function() {
    const target = document.activeElement || document.body;
    target.dispatchEvent(new KeyboardEvent(down ? 'keydown' : 'keyup', init));
  });
});

void Key(int scanCode, bool down) {
  for (const WebKey& k : kKeys) {
    if (k.scanCode == scanCode) {
      DispatchKey(k.code, k.key, k.location, down ? 1 : 0);
      return;
    }
  }
  ADD_FAILURE() << "no KeyboardEvent.code written here for scan code " << scanCode;
}

// The page going away for good: pagehide, not kept for going back (not
// persisted), which the browser fires whoever ends the page.
EM_JS(void, DispatchPageHide, (), {
  kitStimulus.deliver(function() {
    window.dispatchEvent(new PageTransitionEvent('pagehide', {persisted: false}));
  });
});

// Whether the runner is there to ask (the page opened by run_in_browser.py).
EM_JS(int, RunnerThere, (), { return kitStimulus.runnerThere() ? 1 : 0; });

// Asks the runner to hide (minimise) or show (restore) the browser's
// window; the page then hears visibilitychange as it does when its user
// does either.
EM_JS(void, AskWindow, (int hidden), { kitStimulus.ask(hidden ? 'hide' : 'show'); });

// Waits until the page is hidden, or shown, and the events of the change
// have been dispatched; 0 when it never was.
EM_ASYNC_JS(int, AwaitVisibility, (int hidden), {
  return await kitStimulus.awaitVisibility(hidden ? 'hidden' : 'visible');
});

// Loses the canvas's WebGL2 context and has it restored, as the browser
// does when the GPU process restarts or the context is evicted: the canvas
// is wiped, the kit's listeners rebuild its screen and report the content
// lost. 0 when the canvas draws without WebGL2.
EM_JS(int, LoseAndRestoreContext, (), { return kitStimulus.loseAndRestoreContext() ? 1 : 0; });
EM_ASYNC_JS(int, AwaitContextRestored, (), { return await kitStimulus.awaitContextRestored(); });

EM_JS(int, InLater, (), { return kitStimulus.inLater ? 1 : 0; });

// The canvas's pixels (as 0xRRGGBB, row by row from the top) over the
// rectangle, read from its drawing buffer; 0 without WebGL2.
EM_JS(int, ReadBackScreen, (int x, int y, int width, int height, uint32_t* out),
      { return kitStimulus.readCanvas(x, y, width, height, out) ? 1 : 0; });

// The canvas's drawing buffer's size.
EM_JS(void, CanvasSize, (int* width, int* height), {
  const canvas = document.getElementById('screen');
  HEAP32[width >> 2] = canvas ? canvas.width : 0;
  HEAP32[height >> 2] = canvas ? canvas.height : 0;
});

// Asks the runner to set the browser's device-pixel ratio (a browser's
// desktop scale), or to put back its own with 1.
EM_JS(void, AskScale, (int scale), { kitStimulus.ask('scale ' + scale); });

// Waits until the device-pixel ratio is `scale` and the canvas's drawing
// buffer has followed it (the kit's listener sizes it); 0 when either
// never did.
EM_ASYNC_JS(int, AwaitScale, (int scale, int width, int height), {
  return await kitStimulus.awaitScale(scale, width, height);
});

EM_JS(int, CanvasCursorShown, (), { return kitStimulus.cursorShown() ? 1 : 0; });

// `action`: the function's place in the program's table, as stimulus_run
// takes it.
EM_JS(void, StartLater, (int ms, uintptr_t action), { kitStimulus.later(ms, action); });
EM_ASYNC_JS(int, AwaitPendingLater, (), { return await kitStimulus.awaitLater(); });

EM_JS(double, ProgramRanMs, (), { return kitStimulus.programMs(); });

void ChangeVisibility(bool hidden) {
  if (!RunnerThere()) {
    ADD_FAILURE() << "no runner to hide or show the page (open it with run_in_browser.py)";
    return;
  }
  AskWindow(hidden ? 1 : 0);
  // From an action of Later the kit, waiting, hears of the change itself.
  if (InLater()) return;
  EXPECT_TRUE(AwaitVisibility(hidden ? 1 : 0)) << "the page never became "
                                               << (hidden ? "hidden" : "visible");
}

}  // namespace

// The entry of an action of Later, called from the page's event loop.
extern "C" EMSCRIPTEN_KEEPALIVE void stimulus_run(void (*action)()) { action(); }

void PressKey(int scanCode) { Key(scanCode, true); }
void ReleaseKey(int scanCode) { Key(scanCode, false); }
void TapKey(int scanCode) {
  PressKey(scanCode);
  ReleaseKey(scanCode);
}

// A page has no close box of its own: its tab or window closed is the page
// hidden for good, which the browser tells the page with pagehide.
void CloseWindow() { DispatchPageHide(); }

// Nothing asks a page to quit but its end: the browser ending it (quitting,
// navigating away, discarding the tab) fires the same pagehide as a closed
// tab, the one way a page hears that it ends.
void AskToQuit() { DispatchPageHide(); }

// The window another is activated over: in the headless browser, which has
// no other window to take the focus, the page hidden (its window
// minimised), which the kit takes as inactive just the same.
void Deactivate() { ChangeVisibility(true); }
void Activate() { ChangeVisibility(false); }

// The page shown again is its content lost (what it showed may have been
// dropped meanwhile), and the headless browser gives it the focus back a
// moment before or after it is shown.
bool ActivatingShowsAgain() { return true; }

// The canvas's content lost: its WebGL2 context lost and restored, which
// wipes it.
void Expose() {
  if (!LoseAndRestoreContext()) {
    ADD_FAILURE() << "the canvas has no WebGL2 context to lose";
    return;
  }
  if (InLater()) return;
  EXPECT_TRUE(AwaitContextRestored()) << "the WebGL2 context was never restored";
}

uint32_t ShownPixel(int x, int y) {
  uint32_t pixel = 0;
  EXPECT_TRUE(ReadBackScreen(x, y, 1, 1, &pixel)) << "the canvas cannot be read";
  return pixel;
}

std::vector<uint32_t> ShownScreen() {
  std::vector<uint32_t> pixels(800 * 600);
  EXPECT_TRUE(ReadBackScreen(0, 0, 800, 600, pixels.data())) << "the canvas cannot be read";
  return pixels;
}

std::vector<uint32_t> ShownWindow(int* width, int* height) {
  CanvasSize(width, height);
  std::vector<uint32_t> pixels(size_t(*width) * size_t(*height));
  EXPECT_TRUE(ReadBackScreen(0, 0, *width, *height, pixels.data())) << "the canvas cannot be read";
  return pixels;
}

// A page's desktop scale is the browser's device-pixel ratio, which the
// runner sets (DevTools' device metrics) as a scaled display sets it; the
// kit's canvas follows it. The ratio outlives the kit: a test puts it back.
void ShowAtScale(int scale) {
  if (!RunnerThere()) {
    ADD_FAILURE() << "no runner to set the device-pixel ratio (open it with run_in_browser.py)";
    return;
  }
  AskScale(scale);
  EXPECT_TRUE(AwaitScale(scale, 800 * scale, 600 * scale))
      << "the device-pixel ratio, or the canvas's buffer, never became " << scale << " times";
}

// The kit uploads a frame's changed rectangles alone into the texture the
// canvas is drawn from.
bool SendsRectangles() { return true; }

// The kit waits for the browser's next animation frame at every flip.
bool FlipsWaitForTheNextFrame() { return true; }

bool CursorShown() { return CanvasCursorShown() != 0; }

void Later(int ms, void (*action)()) { StartLater(ms, reinterpret_cast<uintptr_t>(action)); }

void AwaitLater() { EXPECT_TRUE(AwaitPendingLater()) << "an action of Later never ran"; }

// A page cannot read its thread's CPU clock. The program runs on the
// page's one thread from its start to each suspension (ASYNCIFY) and from
// each wake to the next: that time, summed, is at least the CPU it used,
// and a wait that spun instead of suspending would be counted whole.
int64_t KitThreadCpuUs() { return int64_t(ProgramRanMs() * 1000.0); }

}  // namespace stimulus
