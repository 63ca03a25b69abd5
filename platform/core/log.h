// The kit's failure line: "kit: " and what failed and why, on standard
// error. Every module says its failures through here; this file calls
// nothing of the kit's.
#pragma once

#if defined(__MINGW32__)
// mingw-w64's C++ runtime formats as C99 says (%zu, %lld), not as msvcrt.
#define KIT_PRINTF(format_index) \
  __attribute__((format(gnu_printf, format_index, format_index + 1)))
#elif defined(__GNUC__)
#define KIT_PRINTF(format_index) __attribute__((format(printf, format_index, format_index + 1)))
#else
#define KIT_PRINTF(format_index)
#endif

// Prints one line on standard error, prefixed with "kit: ", and hands it to
// the platform's sink, if one is set.
void KitError(const char* format, ...) KIT_PRINTF(1);

// A failure that would repeat frame after frame is said once: the line is
// printed only while `said` is false, which it then becomes.
void KitErrorOnce(bool& said, const char* format, ...) KIT_PRINTF(2);

// A second place every line goes, besides standard error: Windows' debugger
// output, where a program without a console is watched. Null: none.
void KitErrorAlsoTo(void (*sink)(const char* line));
