// The fixed choice screen of `practice_fixed`: the panel from the first frame,
// fixed labels, both boxes at half opacity, no pointer.
#pragma once

#include "frame/frame.h"
#include "panel/label.h"

inline constexpr LabelText kFixedLabels[] = {
    // 選択肢 1, a single-byte space, あいうえおかきくけこ
    {"選択肢1 あいうえおかきくけこ",
     "\x91\x49\x91\xF0\x8E\x88" "1" " "
     "\x82\xA0\x82\xA2\x82\xA4\x82\xA6\x82\xA8\x82\xA9\x82\xAB\x82\xAD\x82\xAF\x82\xB1"},
    // 選択肢 2, a single-byte space, さしすせそたちつてと
    {"選択肢2 さしすせそたちつてと",
     "\x91\x49\x91\xF0\x8E\x88" "2" " "
     "\x82\xB3\x82\xB5\x82\xB7\x82\xB9\x82\xBB\x82\xBD\x82\xBF\x82\xC2\x82\xC4\x82\xC6"},
};

// The program's steps, for RunProgram.
extern const ProgramHooks kFixedProgram;
