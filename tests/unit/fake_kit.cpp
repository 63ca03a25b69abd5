// The recording fake kit: plain functions over one state struct.
#include "fake_kit.h"


#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kit.h"
#include "system_cp932.h"

namespace FakeKit {
namespace {

// A program that ignores ProcessMessage's -1 would loop for ever; stop it
// this many frames past the script's end.
constexpr std::size_t kRunawayFrames = 1000;

// One record serves the whole executable. Reset replaces it wholesale, so each run must begin with
// Reset or it sees the previous run's calls, frame count and pointer.
struct State {
  Script script;
  std::vector<std::string> calls;
  std::vector<std::string> texts;
  std::size_t frame = 0;          // 0 during start-up, then 1, 2, ...
  // Indexes into the current frame's pointer list; ProcessMessage sets it back to 0.
  std::size_t pointerReads = 0;   // GetMousePosition calls in this frame
  std::size_t pictureLoads = 0;
  // Carried across frames: a frame with an empty pointer list leaves the pointer where the last
  // read put it.
  Point pointer = {-1, -1};
};

State state;

// The script's entry for the current frame, or null at start-up and past the end.
const Frame* CurrentFrame() {
  // Frame N is stored at index N-1, so frame 0 (start-up) and any frame after the last both give
  // null.
  if (state.frame == 0 || state.frame > state.script.frames.size()) return nullptr;
  return &state.script.frames[state.frame - 1];
}

template <typename... Args>
void Record(const char* name, Args... args) {
  std::string call = name;
  call += '(';
  // The fold appends each argument in order, with a comma before all but the first:
  // Record("SetBlendMode", "1", "255") gives "SetBlendMode(1,255)". Operations without arguments
  // push their bare name instead, and CallsByFrame and Count rely on that.
  bool first = true;
  ((call += (first ? "" : ","), call += args, first = false), ...);
  call += ')';
  state.calls.push_back(call);
}

std::string Str(int value) { return std::to_string(value); }

std::string Hex(const std::string& bytes) {
  std::string out;
  char digits[4];
  for (unsigned char byte : bytes) {
    // Each byte becomes a space and two hex digits: three characters plus the terminator, which
    // fills the four-byte buffer.
    std::snprintf(digits, sizeof digits, " %02X", byte);
    out += digits;
  }
  return out;
}

}  // namespace

void Reset(const Script& script) {
  state = State{};
  state.script = script;
  state.pointer = script.pointerAtStart;
}

const std::vector<std::string>& Calls() { return state.calls; }

std::vector<std::vector<std::string>> CallsByFrame() {
  // Element 0 collects the start-up calls. Each ProcessMessage opens a new element and is its
  // first call, so the result has one more element than there were ProcessMessage calls.
  std::vector<std::vector<std::string>> frames(1);
  for (const std::string& call : state.calls) {
    if (call == "ProcessMessage") frames.emplace_back();
    frames.back().push_back(call);
  }
  return frames;
}

std::size_t Count(const std::string& call) {
  return std::count_if(state.calls.begin(), state.calls.end(), [&](const std::string& made) {
    // A call counts on an exact match, or when it is the bare name followed by "(".
    // "DrawPicture(0,0" matches neither, since no call equals it and none begins with
    // "DrawPicture(0,0(".
    return made == call || made.starts_with(call + "(");
  });
}

const std::vector<std::string>& Texts() { return state.texts; }

std::string Cp932ToUtf8(const std::string& bytes) {
  std::string text;
  // When conversion fails, the raw bytes are shown instead, e.g. "<cp932 82>".
  return SystemCp932ToUtf8(bytes, &text) ? text : "<cp932" + Hex(bytes) + ">";
}

}  // namespace FakeKit

// The kit's operations, as platform/kit.h declares them.

using FakeKit::state;
using FakeKit::Str;

int ChangeWindowMode(int windowed) {
  FakeKit::Record("ChangeWindowMode", Str(windowed));
  return 0;
}

int SetScreenMode(int width, int height, int colorBits, int refreshRate) {
  FakeKit::Record("SetScreenMode", Str(width), Str(height), Str(colorBits), Str(refreshRate));
  return 0;
}

int InitKit() {
  // Recorded before the scripted result is returned, so a failed start-up still ends its record
  // with "InitKit".
  state.calls.push_back("InitKit");
  return state.script.initResult;
}

int EndKit() {
  state.calls.push_back("EndKit");
  return 0;
}

int SetDrawTarget(int target) {
  FakeKit::Record("SetDrawTarget", Str(target));
  return 0;
}

int ClearDrawTarget() {
  state.calls.push_back("ClearDrawTarget");
  return 0;
}

int SetBlendMode(int mode, int param) {
  FakeKit::Record("SetBlendMode", Str(mode), Str(param));
  return 0;
}

int FlipScreen() {
  state.calls.push_back("FlipScreen");
  return 0;
}

// RGB565, as the kit makes it for a 16-bit screen.
int MakeColor(int red, int green, int blue) {
  FakeKit::Record("MakeColor", Str(red), Str(green), Str(blue));
  // Keeps the top 5, 6 and 5 bits. White (255,255,255) gives (31<<11)|(63<<5)|31 = 65535, the
  // colour the labels' DrawString calls record.
  return ((red >> 3) << 11) | ((green >> 2) << 5) | (blue >> 3);
}

int LoadPicture(const char* path, int storage) {
  FakeKit::Record("LoadPicture", std::string(path), Str(storage));
  // Every load is counted, including those served from the list. With pictureHandles {-1, 7}, the
  // third load has index 2 and returns 2.
  const std::size_t index = state.pictureLoads++;
  const std::vector<int>& handles = state.script.pictureHandles;
  return index < handles.size() ? handles[index] : static_cast<int>(index);
}

int DrawPicture(int x, int y, int handle, int transparent) {
  FakeKit::Record("DrawPicture", Str(x), Str(y), Str(handle), Str(transparent));
  // A negative handle, as a failed load gives, is still recorded like any draw but reports -1.
  return handle < 0 ? -1 : 0;
}

int SetFontSize(int size) {
  FakeKit::Record("SetFontSize", Str(size));
  return 0;
}

int DrawString(int x, int y, const char* text, int color, int edgeColor) {
  const std::string bytes(text);
  FakeKit::Record("DrawString", Str(x), Str(y), FakeKit::Cp932ToUtf8(bytes), Str(color),
                  Str(edgeColor));
  // With textBufferSize 0 this keeps exactly the text. With a larger size it reads that many bytes
  // from the pointer, including the terminator and whatever follows it.
  const std::size_t kept = std::max(bytes.size(), state.script.textBufferSize);
  state.texts.emplace_back(text, kept);
  return 0;
}

int ProcessMessage() {
  state.calls.push_back("ProcessMessage");
  // The frame advances before anything is checked, so the first call reads frames[0].
  ++state.frame;
  state.pointerReads = 0;
  // With a three-frame script, calls 4 to 1003 return -1 and the 1004th aborts, so a program that
  // never stops fails instead of hanging.
  if (state.frame > state.script.frames.size() + FakeKit::kRunawayFrames) {
    std::fprintf(stderr, "fake kit: ProcessMessage called %zu frames past the script\n",
                 FakeKit::kRunawayFrames);
    std::abort();
  }
  const FakeKit::Frame* frame = FakeKit::CurrentFrame();
  return frame ? frame->message : -1;
}

int IsKeyDown(int keyCode) {
  FakeKit::Record("IsKeyDown", Str(keyCode));
  const FakeKit::Frame* frame = FakeKit::CurrentFrame();
  if (!frame) return 0;
  const std::vector<int>& keys = frame->keysDown;
  return std::find(keys.begin(), keys.end(), keyCode) != keys.end() ? 1 : 0;
}

int ShowMouseCursor(int show) {
  FakeKit::Record("ShowMouseCursor", Str(show));
  return 0;
}

int GetMousePosition(int* x, int* y) {
  state.calls.push_back("GetMousePosition");
  const FakeKit::Frame* frame = FakeKit::CurrentFrame();
  if (frame && !frame->pointer.empty()) {
    // Successive reads step through the list and then stay on its last entry: for {(1,2),(3,4)}
    // the reads give (1,2), (3,4), (3,4).
    const std::size_t read = std::min(state.pointerReads, frame->pointer.size() - 1);
    state.pointer = frame->pointer[read];
  }
  // Counted even at start-up or past the script, where the pointer keeps its last value.
  ++state.pointerReads;
  // Null outputs are skipped, and the call still returns 0.
  if (x) *x = state.pointer.x;
  if (y) *y = state.pointer.y;
  return 0;
}
