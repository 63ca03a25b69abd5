// Code page 932 read through a table made from the C library's CP932
// converter (tools/make_cp932_table.py), so every code reads as it did when
// the kit called iconv, and a byte iconv refused is dropped as the kit's
// caller of iconv dropped it: one byte, then on at the next.
#include "core/cp932.h"

#include <cstdint>
#include <cstring>

namespace {

#include "core/cp932_table.inc"

// The row of kCp932Double for a lead byte, or -1 for a byte no two-byte code
// starts with.
int LeadRow(unsigned char lead) {
  if (lead >= 0x81 && lead <= 0x9F) return lead - 0x81;
  if (lead >= 0xE0 && lead <= 0xFC) return lead - 0xE0 + (0x9F - 0x81 + 1);
  return -1;
}

// Reads the character that starts at `at` (`left` bytes remain): sets `code`
// and returns its length in bytes, or 0 if no character starts there.
size_t ReadCharacter(const unsigned char* at, size_t left, uint16_t& code) {
  if (at[0] < 0x80) {
    code = at[0];
    return 1;
  }
  code = kCp932Single[at[0] - 0x80];
  if (code != 0) return 1;
  const int row = LeadRow(at[0]);
  if (row < 0 || left < 2 || at[1] < kCp932TrailFirst || at[1] > kCp932TrailLast) return 0;
  code = kCp932Double[row][at[1] - kCp932TrailFirst];
  return code != 0 ? 2 : 0;
}

// Writes the UTF-8 form of `code` (no surrogate: the table has none) and
// returns its length, 1 to 3 bytes.
size_t EncodeUtf8(uint16_t code, char* to) {
  if (code < 0x80) {
    to[0] = static_cast<char>(code);
    return 1;
  }
  if (code < 0x800) {
    to[0] = static_cast<char>(0xC0 | code >> 6);
    to[1] = static_cast<char>(0x80 | (code & 0x3F));
    return 2;
  }
  to[0] = static_cast<char>(0xE0 | code >> 12);
  to[1] = static_cast<char>(0x80 | (code >> 6 & 0x3F));
  to[2] = static_cast<char>(0x80 | (code & 0x3F));
  return 3;
}

}  // namespace

size_t Cp932ToUtf8(const char* bytes, size_t length, char* out, size_t outSize) {
  if (outSize == 0) return 0;  // not even room for the terminator
  const auto* in = reinterpret_cast<const unsigned char*>(bytes);
  size_t written = 0;
  for (size_t at = 0; at < length;) {
    uint16_t code = 0;
    const size_t size = ReadCharacter(in + at, length - at, code);
    if (size == 0) {
      ++at;  // drop the byte; the next one may start a character
      continue;
    }
    char utf8[3];
    const size_t units = EncodeUtf8(code, utf8);
    if (units > outSize - 1 - written) break;  // keep room for the terminator
    std::memcpy(out + written, utf8, units);
    written += units;
    at += size;
  }
  out[written] = '\0';
  return written;
}
