// Code page 932 (Windows' Japanese code page, Shift_JIS with Microsoft's
// and NEC's additions) decoded to UTF-8.
//
// The reading is Windows' own: 0x5C is a backslash and 0x7E a tilde (not
// the yen sign and overline of plain Shift_JIS), NEC's row 13 (circled
// digits, Roman numerals, 0x8740..0x879C) and the NEC-selected and IBM
// extensions (0xED40..0xEEFC, 0xFA40..0xFC4B) are kept.
#pragma once

#include <cstddef>

// UTF-8 bytes at most for one code-page-932 byte: a buffer of
// kCp932Utf8PerByte * length + 1 bytes always holds the whole reading.
inline constexpr size_t kCp932Utf8PerByte = 3;

// Writes the UTF-8 reading of bytes[0, length) into `out`, zero-terminated,
// and returns its length. A byte that starts no valid character (a lone lead
// byte, a lead byte with a trail byte outside its range, an unassigned
// code) is dropped, and decoding goes on at the next byte. Writes at most
// outSize - 1 bytes and stops before a character that would not fit.
size_t Cp932ToUtf8(const char* bytes, size_t length, char* out, size_t outSize);
