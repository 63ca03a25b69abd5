// The label texts: the bytes the programs draw are the code page 932 form of
// the text as a reader sees it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fixed/fixed.h"
#include "panel/panel.h"
#include "system_cp932.h"

namespace {

// UTF-8 to code page 932 with the system's converter, independent of the
// conversion the kit does.
std::string Utf8ToCp932(const std::string& text) {
  std::string bytes;
  EXPECT_TRUE(SystemUtf8ToCp932(text, &bytes)) << "cannot convert " << text;
  return bytes;
}

struct LabelCase {
  const char* name;
  const LabelText& label;
  std::size_t bytes;  // length in code page 932
};

const LabelCase kLabels[] = {
    {"F1 set, label 1", kLabelSets[0].label1, 21},
    {"F1 set, label 2", kLabelSets[0].label2, 7},
    {"F2 set, label 1", kLabelSets[1].label1, 21},
    {"F2 set, label 2", kLabelSets[1].label2, 18},
    {"fixed label 1", kFixedLabels[0], 28},
    {"fixed label 2", kFixedLabels[1], 28},
};

TEST(Labels, BytesAreTheCodePage932FormOfTheReading) {
  for (const LabelCase& c : kLabels) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(std::string(c.label.bytes), Utf8ToCp932(c.label.reading));
    EXPECT_EQ(std::strlen(c.label.bytes), c.bytes);
    EXPECT_LT(std::strlen(c.label.bytes), kLabelSize);  // room for the terminator
  }
}

}  // namespace
