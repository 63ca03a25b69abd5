// Label texts checked at compile time. Built only by the tests: without
// LABEL_TOO_LONG the file must build (99 bytes fit a 100-byte label buffer,
// with the terminator); with it, it must fail on the 100-byte text, which
// leaves no room for the terminator.
#include "panel/panel.h"

constexpr const char* kLongest = FitsLabel(
    "0123456789012345678901234567890123456789012345678901234567890123456789"
    "01234567890123456789012345678");

#ifdef LABEL_TOO_LONG
constexpr const char* kTooLong = FitsLabel(
    "0123456789012345678901234567890123456789012345678901234567890123456789"
    "012345678901234567890123456789");
#endif

int main() {
#ifdef LABEL_TOO_LONG
  return kTooLong[0] + kLongest[0];
#else
  return kLongest[0] == '0' ? 0 : 1;
#endif
}
