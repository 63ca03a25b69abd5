// Must not compile: a label text of 100 bytes leaves no room for the
// terminator in a 100-byte label buffer. Built only by the test that expects
// the build to fail.
#include "panel/panel.h"

constexpr const char* kTooLong = FitsLabel(
    "0123456789012345678901234567890123456789012345678901234567890123456789"
    "012345678901234567890123456789");

// 99 bytes fit.
constexpr const char* kLongest = FitsLabel(
    "0123456789012345678901234567890123456789012345678901234567890123456789"
    "01234567890123456789012345678");

int main() { return kTooLong[0] + kLongest[0]; }
