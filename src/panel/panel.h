// The interactive choice panel of `practice`: hidden until F1 or F2, then two
// boxes with labels, the box under the pointer opaque.
#pragma once

#include <cstddef>
#include <string_view>

#include "frame/frame.h"
#include "panel/label.h"
#include "kit.h"

// Each label is a 100-byte buffer: at most 99 bytes of text and a terminator.
inline constexpr std::size_t kLabelSize = 100;

// Fails the build for a text that would not fit a label buffer.
consteval const char* FitsLabel(const char* bytes) {
  if (std::string_view(bytes).size() >= kLabelSize) throw "label text does not fit its buffer";
  return bytes;
}

// The label set each key copies into the panel; the first key down wins.
struct LabelSet {
  int key;
  LabelText label1;
  LabelText label2;
};

inline constexpr LabelSet kLabelSets[] = {
    {kKeyF1,
     // F1 を押した時の 選択肢 1
     {"F1を押した時の選択肢1",
      FitsLabel("F1" "\x82\xF0\x89\x9F\x82\xB5\x82\xBD\x8E\x9E\x82\xCC" "\x91\x49\x91\xF0\x8E\x88" "1")},
     // 選択肢 2
     {"選択肢2", FitsLabel("\x91\x49\x91\xF0\x8E\x88" "2")}},
    {kKeyF2,
     // F2 を押した時の 選択肢 1
     {"F2を押した時の選択肢1",
      FitsLabel("F2" "\x82\xF0\x89\x9F\x82\xB5\x82\xBD\x8E\x9E\x82\xCC" "\x91\x49\x91\xF0\x8E\x88" "1")},
     // 選択肢 2, a single-byte space, あいうえお
     {"選択肢2 あいうえお",
      FitsLabel("\x91\x49\x91\xF0\x8E\x88" "2" " " "\x82\xA0\x82\xA2\x82\xA4\x82\xA6\x82\xA8")}},
};

// The program's steps, for RunProgram.
extern const ProgramHooks kPracticeProgram;
