// The kit's failure line: "kit: " and what failed and why, on standard
// error. Every module says its failures through here; this file calls
// nothing of the kit's.
#pragma once

#if defined(__GNUC__)
#define KIT_PRINTF(format_index) __attribute__((format(printf, format_index, format_index + 1)))
#else
#define KIT_PRINTF(format_index)
#endif

// Prints one line on standard error, prefixed with "kit: ".
void KitError(const char* format, ...) KIT_PRINTF(1);

// A failure that would repeat frame after frame is said once: the line is
// printed only while `said` is false, which it then becomes.
void KitErrorOnce(bool& said, const char* format, ...) KIT_PRINTF(2);
