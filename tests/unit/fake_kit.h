// A recording fake of the kit in platform/kit.h, for the unit tests.
//
// The unit test executable links this file instead of a platform's kit, so the
// program code calls these functions unchanged. Every call is recorded as a
// readable string with its arguments, e.g. "SetBlendMode(1,255)",
// "DrawPicture(50,200,1,1)", "DrawString(70,220,選択肢2,65535,0)" (the text
// converted from code page 932 to UTF-8), "GetMousePosition".
//
// Inputs come from a script, frame by frame. A frame begins at each call of
// ProcessMessage: the first call starts frame 1, and start-up is frame 0.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace FakeKit {

struct Point {
  int x;
  int y;
};

// What the kit reports during one frame.
struct Frame {
  int message = 0;                 // ProcessMessage's result that starts the frame
  std::vector<int> keysDown;       // scan codes IsKeyDown reports as down
  // Positions returned by the frame's successive GetMousePosition calls; the
  // last one repeats. Empty: the pointer stays where it last was.
  std::vector<Point> pointer;
};

struct Script {
  int initResult = 0;  // InitKit's result
  // Handles returned by successive LoadPicture calls; past the end of the list
  // a call returns its own index (0, 1, ...), as a fresh kit would.
  std::vector<int> pictureHandles;
  // Frames 1, 2, ...; past the last one ProcessMessage returns -1, as if the
  // window had been closed, so every run ends.
  std::vector<Frame> frames;
  // Bytes of every DrawString text kept in Texts(): 0 keeps the text up to its
  // terminator; more keeps that many bytes from the pointer given, for callers
  // known to pass a buffer that long.
  std::size_t textBufferSize = 0;
  Point pointerAtStart = {-1, -1};  // the pointer before any frame sets it
};

// Clears the record and starts playing `script`.
void Reset(const Script& script);

// Every call since Reset, in order.
const std::vector<std::string>& Calls();

// The calls split by frame: element 0 holds the start-up calls before the
// first ProcessMessage, element N the calls of frame N, from its
// ProcessMessage up to the next one.
std::vector<std::vector<std::string>> CallsByFrame();

// How many calls are `call` exactly, or, for a bare name such as
// "DrawPicture", calls of that operation with any arguments.
std::size_t Count(const std::string& call);

// The raw bytes of each DrawString text, in call order (see textBufferSize).
const std::vector<std::string>& Texts();

// Code page 932 bytes as UTF-8, or "<cp932 hex ...>" when they don't convert.
std::string Cp932ToUtf8(const std::string& bytes);

}  // namespace FakeKit
