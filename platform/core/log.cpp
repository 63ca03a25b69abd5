// The kit's failure line (see log.h).
#include "core/log.h"

#include <cstdarg>
#include <cstdio>

namespace {

void (*alsoTo)(const char* line) = nullptr;

void Say(const char* format, va_list args) {
  // vsnprintf cuts a longer line to 511 characters.
  char line[512];
  std::vsnprintf(line, sizeof line, format, args);
  std::fprintf(stderr, "kit: %s\n", line);
  if (alsoTo) {
    // Holds the "kit: " prefix and newline (6 bytes) around a line of up to 511 characters, so the
    // sink gets the same text as standard error.
    char whole[sizeof line + 8];
    std::snprintf(whole, sizeof whole, "kit: %s\n", line);
    alsoTo(whole);
  }
}

}  // namespace

void KitError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Say(format, args);
  va_end(args);
}

// The flag is set before printing, so one flag prints at most once unless the caller clears it.
void KitErrorOnce(bool& said, const char* format, ...) {
  if (said) return;
  said = true;
  va_list args;
  va_start(args, format);
  Say(format, args);
  va_end(args);
}

void KitErrorAlsoTo(void (*sink)(const char* line)) {
  alsoTo = sink;
}
