// The kit under a fontconfig configuration of a test's own, in a child
// process (fontconfig reads its configuration once a process), for the
// Linux kit's text suites. Header-only: the suite's own kit defines the
// calls.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "kit.h"
#include "kit_test.h"
#include "temp_dir.h"

// In the child: the first failure is said on stderr and ends it with status 1.
#define CHILD_CHECK(cond, ...)                            \
  do {                                                    \
    if (!(cond)) {                                        \
      std::fprintf(stderr, "check failed: " __VA_ARGS__); \
      std::fprintf(stderr, "\n");                         \
      std::fflush(stderr);                                \
      std::_Exit(1);                                      \
    }                                                     \
  } while (0)

// A configuration that includes the system's (a relative name is looked up
// in fontconfig's own configuration directory) and selects fonts by
// `selection`, the rules of a <selectfont> (accepting or rejecting fonts by
// file name). Its path.
inline std::string WriteFontSelection(const TempDir& dir, const std::string& selection) {
  return dir.Write("fonts.conf",
                   "<?xml version=\"1.0\"?>\n"
                   "<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                   "<fontconfig>\n  <include>fonts.conf</include>\n  <selectfont>" +
                       selection + "</selectfont>\n</fontconfig>\n");
}

// Selections the suites share: only a Latin font (DejaVu Sans Mono, no
// Japanese glyphs), and every font but the IPA and other Japanese ones.
inline constexpr const char* kOnlyALatinFont =
    "<acceptfont><glob>*/DejaVuSansMono.ttf</glob></acceptfont>"
    // Every file with an extension; "*" would reject the font directories too.
    "<rejectfont><glob>*.*</glob></rejectfont>";
inline constexpr const char* kWithoutTheIpaFonts =
    "<rejectfont><glob>*ipa*</glob><glob>*japanese*</glob></rejectfont>";

// In the child: the kit started with that configuration, unpaced. Nothing
// before may start fontconfig, with the variable set.
inline void StartKitWithFontConfig(const std::string& config) {
  setenv("FONTCONFIG_FILE", config.c_str(), 1);
  CHILD_CHECK(SetScreenMode(800, 600, 16, 60) == 0, "SetScreenMode");
  CHILD_CHECK(InitKit() == 0, "InitKit");
  TestSetPacing(false);
}
