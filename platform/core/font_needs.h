// What the default font's face must draw, on every platform: all of
// printable ASCII (key names, digits) and Japanese, probed with kana and the
// kanji of the programs' labels. A face with Japanese glyphs only (Droid
// Sans Fallback has no digits) would draw the ASCII as empty boxes.
#pragma once

#include <cstdint>

inline constexpr uint32_t kFirstAscii = 0x20, kLastAscii = 0x7E;
inline constexpr uint32_t kJapaneseProbes[] = {
    0x3042, 0x3093,                          // あ ん
    0x30A2, 0x30F3,                          // ア ン
    0x9078, 0x629E, 0x80A2, 0x62BC, 0x6642,  // 選 択 肢 押 時
};

