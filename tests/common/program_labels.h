// The labels the programs draw, and their characters, as the text suites
// walk them. Header-only: it needs the programs' own tables (src/ on the
// include path), and a tool built with this machine's compiler beside the
// Windows build uses it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fixed/fixed.h"
#include "panel/panel.h"

// Every label the programs draw: each set's two, then the fixed screen's.
inline std::vector<LabelText> AllLabels() {
  std::vector<LabelText> labels;
  for (const LabelSet& set : kLabelSets) {
    labels.push_back(set.label1);
    labels.push_back(set.label2);
  }
  for (const LabelText& label : kFixedLabels) labels.push_back(label);
  return labels;
}

// The characters of a UTF-8 text, each as its own string.
inline std::vector<std::string> Characters(const std::string& utf8) {
  std::vector<std::string> out;
  for (size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    out.push_back(utf8.substr(i, n));
    i += n;
  }
  return out;
}

// The code points of a UTF-8 text.
inline std::vector<uint32_t> CodePoints(const std::string& utf8) {
  std::vector<uint32_t> out;
  for (size_t at = 0; at < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[at++]);
    const int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
    uint32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int i = 0; i < extra && at < utf8.size(); ++i) c = (c << 6) | (utf8[at++] & 0x3F);
    out.push_back(c);
  }
  return out;
}
