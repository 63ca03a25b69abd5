// Code page 932 to UTF-8: the reading is the C library's CP932 converter as
// the kit called it through SDL_iconv_string (a byte iconv refuses is skipped
// and conversion goes on at the next), and the output never runs past the
// buffer.
#include <gtest/gtest.h>

#if __has_include(<iconv.h>)
#include <iconv.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/cp932.h"

namespace {

using namespace std::string_view_literals;

std::string Hex(std::string_view bytes) {
  std::string out;
  char digits[4];
  for (const char byte : bytes) {
    std::snprintf(digits, sizeof digits, "%02X ", static_cast<unsigned char>(byte));
    out += digits;
  }
  return out.empty() ? "(none)" : out;
}

// The kit's reading, in a buffer of the size cp932.h promises is enough.
// The byte after the input would complete most lead bytes to a two-byte
// code, so reading past `length` shows.
std::string Decode(std::string_view bytes) {
  const std::string padded = std::string(bytes) + '\xA0';
  std::string out(kCp932Utf8PerByte * bytes.size() + 1, '\x7F');
  const size_t length = Cp932ToUtf8(padded.data(), bytes.size(), out.data(), out.size());
  if (length >= out.size() || out[length] != '\0') return "<not terminated>";
  out.resize(length);
  return out;
}

#ifdef __GLIBC__
// The C library's reading as SDL_iconv_string gave it: on EILSEQ the refused
// byte is skipped and conversion goes on at the next; an incomplete code at
// the end (EINVAL) ends it.
std::string IconvReading(iconv_t converter, std::string_view bytes) {
  std::string out(4 * bytes.size() + 4, '\0');
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  char* to = out.data();
  size_t toLeft = out.size();
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  while (inLeft > 0 && iconv(converter, &in, &inLeft, &to, &toLeft) == static_cast<size_t>(-1)) {
    if (errno != EILSEQ) break;
    ++in;
    --inLeft;
  }
  out.resize(out.size() - toLeft);
  return out;
}
#endif

// The reference is glibc's CP932 converter: the Linux builds run this test,
// the Windows and web builds (whose C libraries have none) do not have it.
#ifdef __GLIBC__
TEST(Cp932, EveryOneAndTwoByteInputReadsAsTheCLibraryReadsIt) {
  iconv_t converter = iconv_open("UTF-8", "CP932");
  ASSERT_NE(converter, reinterpret_cast<iconv_t>(-1)) << "the C library has no CP932 converter";
  std::vector<std::string> inputs;
  for (int byte = 0; byte < 0x100; ++byte) {
    inputs.push_back(std::string(1, static_cast<char>(byte)));
  }
  for (int lead = 0x80; lead < 0x100; ++lead) {
    for (int trail = 0; trail < 0x100; ++trail) {
      inputs.push_back({static_cast<char>(lead), static_cast<char>(trail)});
    }
  }
  int mismatches = 0;
  for (const std::string& input : inputs) {
    const std::string expected = IconvReading(converter, input);
    const std::string got = Decode(input);
    if (got != expected && ++mismatches <= 10) {
      ADD_FAILURE() << Hex(input) << "reads as " << Hex(got) << "instead of " << Hex(expected);
    }
  }
  EXPECT_EQ(mismatches, 0);

  // The pairs one after another: a dropped byte makes the byte after it the
  // start of the next character, across the pairs' borders.
  std::string all;
  for (const std::string& input : inputs) {
    if (input.size() == 2) all += input;
  }
  const std::string expected = IconvReading(converter, all);
  const std::string got = Decode(all);
  const auto [at, unused] = std::mismatch(got.begin(), got.end(), expected.begin(), expected.end());
  EXPECT_TRUE(got == expected) << "the readings of all pairs in a row differ from UTF-8 byte "
                               << at - got.begin() << " of " << got.size() << " ("
                               << expected.size() << " expected)";
  iconv_close(converter);
}
#endif

struct ReadingCase {
  const char* name;
  std::string_view bytes;
  std::string_view utf8;
};

const ReadingCase kReadings[] = {
    {"ASCII", "Hello, world!"sv, "Hello, world!"sv},
    {"0x5C is a backslash, not the yen sign", "C:\\pic"sv, "C:\\pic"sv},
    {"0x7E is a tilde, not an overline", "~/a"sv, "~/a"sv},
    {"NEC row 13: circled digit one", "\x87\x40"sv, "\u2460"sv},
    {"NEC row 13: Roman numeral one", "\x87\x54"sv, "\u2160"sv},
    {"NEC-selected IBM extension, first code", "\xED\x40"sv, "\u7E8A"sv},
    {"IBM extension: small Roman numeral one", "\xFA\x40"sv, "\u2170"sv},
    {"IBM extension, last code", "\xFC\x4B"sv, "\u9ED1"sv},
    {"0x81 0x60 is the full-width tilde, as Windows reads it", "\x81\x60"sv, "\uFF5E"sv},
    {"a code of two UTF-8 bytes: acute accent", "\x81\x4C"sv, "\u00B4"sv},
    {"user-defined area: private use", "\xF0\x40\xF9\xFC"sv, "\uE000\uE757"sv},
    {"half-width katakana", "\xB1\xB2\xB3"sv, "\uFF71\uFF72\uFF73"sv},
    {"half-width range ends", "\xA1\xDF"sv, "\uFF61\uFF9F"sv},
    {"label 選択肢1 あいうえおかきくけこ",
     "\x91\x49\x91\xF0\x8E\x88"
     "1 "
     "\x82\xA0\x82\xA2\x82\xA4\x82\xA6\x82\xA8\x82\xA9\x82\xAB\x82\xAD\x82\xAF\x82\xB1"sv,
     "選択肢1 あいうえおかきくけこ"sv},
    {"label F1を押した時の選択肢1",
     "F1\x82\xF0\x89\x9F\x82\xB5\x82\xBD\x8E\x9E\x82\xCC\x91\x49\x91\xF0\x8E\x88"
     "1"sv,
     "F1を押した時の選択肢1"sv},
    {"a two-byte code between ASCII", "x\x82\xA0y"sv, "xあy"sv},
    {"a NUL byte is a character; the length ends the text", "a\0b"sv, "a\0b"sv},
    {"empty", ""sv, ""sv},
    {"lone lead byte at the end", "A\x82"sv, "A"sv},
    {"lead byte, then a trail below 0x40", "\x82 B"sv, " B"sv},
    {"lead byte, then 0x7F", "\x81\x7F"sv, "\x7F"sv},
    {"lead byte, then 0xFD, which is no character either", "\x81\xFD"sv, ""sv},
    {"unassigned code: its trail reads alone", "\x85\x40"sv, "@"sv},
    {"unassigned code: its trail starts the next code", "\x85\x82\xA0"sv, "あ"sv},
    {"unassigned code: its trail is half-width katakana", "\x86\xB1"sv, "\uFF71"sv},
    {"bytes no code has: 0x80, 0xA0, 0xFD, 0xFE, 0xFF",
     "a\x80"
     "b\xA0"
     "c\xFD"
     "d\xFE\xFF"sv,
     "abcd"sv},
};

TEST(Cp932, NamedCasesReadAsExpected) {
#ifdef __GLIBC__
  iconv_t converter = iconv_open("UTF-8", "CP932");
  ASSERT_NE(converter, reinterpret_cast<iconv_t>(-1)) << "the C library has no CP932 converter";
#endif
  for (const ReadingCase& c : kReadings) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Hex(Decode(c.bytes)), Hex(c.utf8));
#ifdef __GLIBC__
    // The expectation is the C library's reading too.
    EXPECT_EQ(Hex(IconvReading(converter, c.bytes)), Hex(c.utf8));
#endif
  }
#ifdef __GLIBC__
  iconv_close(converter);
#endif
}

struct BoundCase {
  const char* name;
  std::string_view bytes;
  size_t outSize;
  std::string_view utf8;  // what fits
};

const BoundCase kBounds[] = {
    {"a three-byte character and the terminator fit exactly", "\x82\xA0"sv, 4, "あ"sv},
    {"no room for the terminator after the character", "\x82\xA0"sv, 3, ""sv},
    {"ASCII up to the last byte before the terminator", "abc"sv, 3, "ab"sv},
    {"stops at a character that does not fit, though the next one would", "\x82\xA0z"sv, 2, ""sv},
    {"half-width katakana takes three bytes", "a\xB1"sv, 4, "a"sv},
    {"a two-byte UTF-8 character that just fits", "x\x81\x4C"sv, 4, "x\u00B4"sv},
    {"a two-byte UTF-8 character one byte short", "x\x81\x4C"sv, 3, "x"sv},
    {"dropped bytes take no room", "\x80\x80\x80z"sv, 2, "z"sv},
    {"room for the terminator only", "abc"sv, 1, ""sv},
    {"no room at all: nothing is written", "abc"sv, 0, ""sv},
};

TEST(Cp932, OutputStopsBeforeACharacterThatDoesNotFitAndIsTerminated) {
  constexpr size_t kGuard = 8;
  constexpr char kUntouched = '\xA5';
  for (const BoundCase& c : kBounds) {
    SCOPED_TRACE(c.name);
    std::vector<char> buffer(c.outSize + kGuard, kUntouched);
    const size_t length = Cp932ToUtf8(c.bytes.data(), c.bytes.size(), buffer.data(), c.outSize);
    EXPECT_EQ(Hex(std::string_view(buffer.data(), std::min(length, buffer.size()))), Hex(c.utf8));
    if (c.outSize > 0) {
      ASSERT_LT(length, c.outSize);
      EXPECT_EQ(buffer[length], '\0');
    } else {
      EXPECT_EQ(length, 0u);
    }
    for (size_t i = c.outSize; i < buffer.size(); ++i) {
      EXPECT_EQ(buffer[i], kUntouched) << "byte " << i << " past outSize " << c.outSize;
    }
  }
}

}  // namespace
