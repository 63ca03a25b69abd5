// The site's font in slices (tools/web/font_slices.py, read by
// platform/web/font_slices.cpp) against the one file they are cut from:
// every label of the programs draws, from the base and only the slices its
// characters need, exactly the mask the whole file draws; every character
// does with only its slice and those before it; and the parts put together
// are the file, byte for byte, but for outlines no character reaches.
// Built to wasm, run under node.
#include "web/font_slices.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "core/cp932.h"
#include "freetype/glyphs.h"
#include "program_labels.h"

namespace {

// A missing or unreadable file gives an empty vector rather than an error, so callers check the
// size.
std::vector<unsigned char> Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string SlicePath(unsigned number) {
  char name[32];
  FontSliceName(number, name, sizeof name);
  // The name is the site's ("font/..."); the folder is given without it.
  return std::string(WEB_FONT_PARTS) + (std::strrchr(name, '/'));
}

// Each call reads the base afresh, so every caller starts with no slice laid in. A refused base is
// an EXPECT, not an ASSERT, so the caller goes on with whatever `slices` holds.
FontSlices ReadBase() {
  const std::vector<unsigned char> base = Read(std::string(WEB_FONT_PARTS) + "/ipag.base");
  FontSlices slices;
  const char* failed = FontBaseRead(base.data(), base.size(), &slices);
  EXPECT_EQ(failed, nullptr) << failed;
  return slices;
}

// ASSERT inside a void helper only returns from Lay. The calling test carries on after a failed
// read or a refused slice.
void Lay(unsigned number, FontSlices* slices) {
  const std::vector<unsigned char> bytes = Read(SlicePath(number));
  ASSERT_GT(bytes.size(), 0u) << SlicePath(number);
  const char* failed = FontSliceLay(bytes.data(), bytes.size(), slices);
  ASSERT_EQ(failed, nullptr) << SlicePath(number) << ": " << failed;
}

// The two masks, pixel for pixel: the same size and the same ink.
::testing::AssertionResult SameMask(const GlyphMask& a, const GlyphMask& b) {
  // Sizes are compared first because the memcmp over width*height bytes only means something when
  // both masks have the same size.
  if (a.width != b.width || a.height != b.height) {
    return ::testing::AssertionFailure() << a.width << "x" << a.height << " against " << b.width
                                         << "x" << b.height;
  }
  if (std::memcmp(a.ink, b.ink, size_t(a.width) * size_t(a.height)) != 0) {
    return ::testing::AssertionFailure() << "the ink differs";
  }
  return ::testing::AssertionSuccess();
}

// The buffer holds the worst case of kCp932Utf8PerByte UTF-8 bytes per CP932 byte, plus one, and
// is then cut to the length Cp932ToUtf8 returns.
std::vector<uint32_t> LabelCharacters(const LabelText& label) {
  const size_t length = std::strlen(label.bytes);
  std::string utf8(length * kCp932Utf8PerByte + 1, '\0');
  utf8.resize(Cp932ToUtf8(label.bytes, length, utf8.data(), utf8.size()));
  return CodePoints(utf8);
}

TEST(WebFontSlices, EveryProgramLabelDrawsFromItsSlicesAloneAsFromTheWholeFile) {
  const std::vector<unsigned char> whole = Read(WEB_SUBSET_FONT);
  ASSERT_GT(whole.size(), 0u) << WEB_SUBSET_FONT;
  for (const int size : {16, 12, 24}) {
    for (const LabelText& label : AllLabels()) {
      SCOPED_TRACE(testing::Message() << label.reading << " at " << size << " pixels");
      const std::vector<uint32_t> characters = LabelCharacters(label);
      ASSERT_FALSE(characters.empty());
      // A fresh base for each label and size, so slices laid in for one label cannot help the
      // next.
      FontSlices slices = ReadBase();
      const char* reason = nullptr;
      // The sliced face is opened over slices.file before any slice is laid in. The drawing below
      // relies on the slices laid into those bytes afterwards showing through the open face.
      GlyphFace* sliced = GlyphFaceOpen(slices.file.data(), slices.file.size(), 0, size, &reason);
      GlyphFace* full = GlyphFaceOpen(whole.data(), whole.size(), 0, size, &reason);
      ASSERT_NE(sliced, nullptr) << reason;
      ASSERT_NE(full, nullptr) << reason;
      // The slices the label's glyphs are in, and no other, as the kit
      // fetches them.
      std::set<unsigned> needed;
      for (const uint32_t c : characters) {
        // The glyph the sliced face maps c to decides its slice. Characters whose glyph lies in
        // the base need no slice.
        const uint16_t number = FontSliceOf(slices, GlyphFaceGlyph(sliced, c));
        if (number != kFontInBase) needed.insert(number);
      }
      EXPECT_FALSE(needed.empty());
      // With 200 slices, for example, a label must need fewer than 20.
      EXPECT_LT(needed.size(), slices.state.size() / 10) << "a label needs a few slices";
      for (const unsigned number : needed) Lay(number, &slices);
      GlyphMask a, b;
      ASSERT_EQ(GlyphRasterise(full, characters.data(), characters.size(), &a), nullptr);
      ASSERT_EQ(GlyphRasterise(sliced, characters.data(), characters.size(), &b), nullptr);
      EXPECT_TRUE(SameMask(a, b));
      std::free(a.ink);
      std::free(b.ink);
      GlyphFaceClose(sliced);
      GlyphFaceClose(full);
    }
  }
}

TEST(WebFontSlices, EveryCharacterDrawsWithOnlyTheSlicesUpToItsOwn) {
  const std::vector<unsigned char> whole = Read(WEB_SUBSET_FONT);
  const std::string text(Read(WEB_FONT_CHARACTERS).begin(), Read(WEB_FONT_CHARACTERS).end());
  const std::vector<uint32_t> characters = CodePoints(text);
  ASSERT_GT(characters.size(), 7000u);
  FontSlices slices = ReadBase();
  ASSERT_GT(slices.state.size(), 10u) << "the font comes in slices";
  const char* reason = nullptr;
  GlyphFace* sliced = GlyphFaceOpen(slices.file.data(), slices.file.size(), 0, 16, &reason);
  GlyphFace* full = GlyphFaceOpen(whole.data(), whole.size(), 0, 16, &reason);
  ASSERT_NE(sliced, nullptr) << reason;
  ASSERT_NE(full, nullptr) << reason;
  // The characters by their slice; the box of a missing character is the
  // base's.
  std::vector<std::vector<uint32_t>> bySlice(slices.state.size() + 1);
  for (const uint32_t c : characters) {
    // Both faces must map each character to the same glyph, since the slice is found from the
    // sliced face's glyph number.
    ASSERT_EQ(GlyphFaceGlyph(sliced, c), GlyphFaceGlyph(full, c)) << "U+" << std::hex << c;
    const uint16_t number = FontSliceOf(slices, GlyphFaceGlyph(sliced, c));
    bySlice[number == kFontInBase ? slices.state.size() : number].push_back(c);
  }
  int differ = 0;
  const auto check = [&](const std::vector<uint32_t>& these) {
    for (const uint32_t c : these) {
      GlyphMask a, b;
      ASSERT_EQ(GlyphRasterise(full, &c, 1, &a), nullptr);
      ASSERT_EQ(GlyphRasterise(sliced, &c, 1, &b), nullptr);
      // Every differing character is counted, but only the first five are reported.
      if (!SameMask(a, b) && ++differ <= 5) ADD_FAILURE() << "U+" << std::hex << c << " differs";
      std::free(a.ink);
      std::free(b.ink);
    }
  };
  // Slices are laid in order 0, 1, 2 and so on, and after each one only that slice's characters
  // are drawn. A character that also needed a later slice would differ here.
  check(bySlice.back());
  for (unsigned number = 0; number < slices.state.size(); ++number) {
    EXPECT_FALSE(bySlice[number].empty()) << "slice " << number << " holds no character's glyph";
    Lay(number, &slices);
    check(bySlice[number]);
  }
  EXPECT_EQ(differ, 0);
  GlyphFaceClose(sliced);
  GlyphFaceClose(full);
}

// The file's glyph outlines, from its own table directory and loca table:
// [start, end) of each glyph, for the check below.
std::vector<std::pair<size_t, size_t>> Outlines(const std::vector<unsigned char>& file) {
  // Reads big-endian numbers; be16(4) is the table count. Each 16-byte table record after the
  // 12-byte header has its tag at offset 0 and the table's offset at offset 8.
  const auto be16 = [&](size_t at) { return size_t(file[at]) << 8 | file[at + 1]; };
  const auto be32 = [&](size_t at) { return be16(at) << 16 | be16(at + 2); };
  size_t glyf = 0, loca = 0, head = 0, maxp = 0;
  for (size_t i = 0; i < be16(4); ++i) {
    const size_t entry = 12 + 16 * i;
    const std::string tag(reinterpret_cast<const char*>(&file[entry]), 4);
    if (tag == "glyf") glyf = be32(entry + 8);
    if (tag == "loca") loca = be32(entry + 8);
    if (tag == "head") head = be32(entry + 8);
    if (tag == "maxp") maxp = be32(entry + 8);
  }
  // maxp holds the glyph count at byte 4. head's value at byte 50 is 1 for 32-bit loca offsets;
  // otherwise offsets are 16-bit and stored halved, so 0x0010 means byte 32 of glyf.
  const size_t glyphs = be16(maxp + 4);
  const bool longOffsets = be16(head + 50) == 1;
  std::vector<std::pair<size_t, size_t>> out;
  for (size_t g = 0; g < glyphs; ++g) {
    const size_t from = longOffsets ? be32(loca + 4 * g) : 2 * be16(loca + 2 * g);
    const size_t to = longOffsets ? be32(loca + 4 * g + 4) : 2 * be16(loca + 2 * g + 2);
    // Each pair is absolute in the file: glyph g spans glyf+loca[g] up to glyf+loca[g+1], and is
    // empty when the two are equal.
    out.emplace_back(glyf + from, glyf + to);
  }
  return out;
}

TEST(WebFontSlices, TheBaseAndEverySliceMakeTheWholeFileButOutlinesNoCharacterReaches) {
  const std::vector<unsigned char> whole = Read(WEB_SUBSET_FONT);
  FontSlices slices = ReadBase();
  // The base alone already has the whole file's size, and slices fill its bytes in place.
  ASSERT_EQ(slices.file.size(), whole.size());
  for (unsigned number = 0; number < slices.state.size(); ++number) Lay(number, &slices);
  const auto outlines = Outlines(whole);
  // sliceOf has one entry per glyph, so its size must match the loca table's glyph count.
  ASSERT_EQ(outlines.size(), slices.sliceOf.size());
  // Where an outline no character reaches lies, the parts leave zeros.
  std::vector<char> unreached(whole.size(), 0);
  size_t left = 0;
  // The loop starts at glyph 1, so glyph 0's outline must match the whole file even though it is
  // in the base, like the unreached glyphs.
  for (size_t g = 1; g < outlines.size(); ++g) {
    // Apart from glyph 0, glyphs left in the base are the ones no character reaches, and their
    // outline bytes must read as zero.
    if (FontSliceOf(slices, uint32_t(g)) != kFontInBase) continue;
    for (size_t at = outlines[g].first; at < outlines[g].second; ++at) unreached[at] = 1;
    ++left;
  }
  // Of 20000 glyphs, for example, fewer than 1000 may be left unreached.
  EXPECT_LT(left, outlines.size() / 20) << "few glyphs are reached by no character";
  size_t differ = 0;
  for (size_t at = 0; at < whole.size(); ++at) {
    const unsigned char want = unreached[at] ? 0 : whole[at];
    // Every differing byte is counted, but only the first five offsets are reported.
    if (slices.file[at] != want && ++differ <= 5) ADD_FAILURE() << "byte " << at << " differs";
  }
  EXPECT_EQ(differ, 0u);
}

TEST(WebFontSlices, DamagedPartsAreRefusedWithAReason) {
  const std::vector<unsigned char> base = Read(std::string(WEB_FONT_PARTS) + "/ipag.base");
  const std::vector<unsigned char> slice = Read(SlicePath(3));
  ASSERT_GT(base.size(), 100u);
  ASSERT_GT(slice.size(), 100u);
  struct Case {
    const char* what;
    bool isBase;
    std::vector<unsigned char> bytes;
  };
  std::vector<Case> cases = {
      {"an empty base", true, {}},
      {"a slice given as the base", true, slice},
      {"a base cut short", true, {base.begin(), base.begin() + long(base.size() / 2)}},
      {"an empty slice", false, {}},
      {"the base given as a slice", false, base},
      {"a slice cut short", false, {slice.begin(), slice.begin() + long(slice.size() - 10)}},
  };
  Case flipped{"a slice with a byte of its data changed", false, slice};
  flipped.bytes[flipped.bytes.size() / 2] ^= 0x55;
  cases.push_back(flipped);
  Case numbered{"a slice numbered past the last", false, slice};
  numbered.bytes[8] = numbered.bytes[9] = 0xFF;
  cases.push_back(numbered);
  Case other{"a slice of another font file", false, slice};
  other.bytes[4] ^= 1;
  cases.push_back(other);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FontSlices slices = ReadBase();
    // A copy taken before the attempt, to show that a refused slice leaves every byte as it was.
    const std::vector<unsigned char> before = slices.file;
    const char* failed = c.isBase ? FontBaseRead(c.bytes.data(), c.bytes.size(), &slices)
                                  : FontSliceLay(c.bytes.data(), c.bytes.size(), &slices);
    ASSERT_NE(failed, nullptr);
    // A reason of five characters or fewer does not pass.
    EXPECT_GT(std::strlen(failed), 5u);
    if (c.isBase) {
      EXPECT_TRUE(slices.file.empty()) << "a refused base leaves no font";
    } else {
      EXPECT_EQ(slices.file, before) << "a refused slice lays nothing";
      // Every damaged slice case is built from slice 3, so slice 3's state must still be 0 after
      // the refusal.
      EXPECT_EQ(slices.state[3], 0) << "a refused slice is not taken as laid in";
    }
  }
}

}  // namespace
