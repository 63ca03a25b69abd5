// The label texts: the bytes the programs draw are the code page 932 form of
// the text as a reader sees it.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstring>
#include <string>

#include "fixed/fixed.h"
#include "panel/panel.h"

namespace {

// UTF-8 to code page 932 with the C library's converter, independent of the
// conversion the kit does.
std::string Utf8ToCp932(const std::string& text) {
  iconv_t cd = iconv_open("CP932", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    ADD_FAILURE() << "no CP932 converter";
    return {};
  }
  std::string out(text.size() * 2 + 4, '\0');
  char* in = const_cast<char*>(text.data());
  std::size_t inLeft = text.size();
  char* outPtr = out.data();
  std::size_t outLeft = out.size();
  const std::size_t result = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  EXPECT_NE(result, static_cast<std::size_t>(-1)) << "cannot convert " << text;
  out.resize(out.size() - outLeft);
  return out;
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
