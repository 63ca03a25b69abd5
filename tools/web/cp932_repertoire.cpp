// Writes every character the kit can draw, as UTF-8 text: what the kit's
// code-page-932 reading (core/cp932.h) makes of every one- and two-byte
// code. The web build subsets its font to these (platform/web/CMakeLists.txt).
//   node cp932_repertoire.js OUT
#include <cstdio>
#include <string>

#include "core/cp932.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: cp932_repertoire OUT\n");
    return 2;
  }
  std::string text;
  char utf8[8];
  const auto read = [&](const char* bytes, size_t length) {
    const size_t n = Cp932ToUtf8(bytes, length, utf8, sizeof utf8);
    // A two-byte code that is no character reads as its second byte alone,
    // which the one-byte codes give already.
    if (n > 0 && (length == 1 || static_cast<unsigned char>(utf8[0]) >= 0x80)) {
      text.append(utf8, n);
    }
  };
  for (int b = 0x20; b < 0x100; ++b) {
    const char one = static_cast<char>(b);
    read(&one, 1);
  }
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      const char two[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      read(two, 2);
    }
  }
  std::FILE* out = std::fopen(argv[1], "wb");
  if (!out) return 1;
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  return std::fclose(out) == 0 && written ? 0 : 1;
}
