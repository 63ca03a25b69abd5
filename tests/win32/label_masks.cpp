// The masks the Windows kit's labels are compared with (label_text_test.cpp),
// drawn by this machine's FreeType from the face the kit draws them in
// under Wine, as a weight the face lacks is made and without anti-aliasing:
// each glyph hinted for monochrome, its outline emboldened by a 24th of
// the em, rendered one bit a pixel, and placed at the regular weight's
// advances. A tool of the build's own, built with this machine's compiler
// and run while building the Windows tests:
//
//   label_masks FONT SIZE OUT.h
//
// writes OUT.h: kExpectedLabels, one entry for each label the programs
// draw, in the order of kLabelSets (label1, label2) then kFixedLabels.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "fixed/fixed.h"
#include "panel/panel.h"
#include "program_labels.h"

namespace {

// One glyph's pixels, at its place on the line: x from the line's start,
// y downwards from the baseline.
struct Placed {
  int left = 0, top = 0;  // top-left pixel
  int width = 0, rows = 0;
  std::vector<uint8_t> ink;
};

struct Label {
  std::string reading;
  std::vector<int> advances;
  std::vector<Placed> glyphs;
};

const char* DrawLabel(FT_Face face, const char* reading, Label* label) {
  label->reading = reading;
  const FT_Pos strength = FT_MulDiv(face->size->metrics.y_ppem, 64, 24);
  int pen = 0;
  for (uint32_t c : CodePoints(reading)) {
    if (FT_Load_Char(face, c, FT_LOAD_TARGET_MONO) != 0) return "cannot load a glyph";
    FT_GlyphSlot slot = face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return "a glyph is not an outline";
    const int advance = int(slot->advance.x >> 6);
    if (FT_Outline_Embolden(&slot->outline, strength) != 0 ||
        FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) {
      return "cannot render a glyph";
    }
    const FT_Bitmap& bitmap = slot->bitmap;
    Placed placed;
    placed.left = pen + slot->bitmap_left;
    placed.top = -slot->bitmap_top;
    placed.width = int(bitmap.width);
    placed.rows = int(bitmap.rows);
    for (int y = 0; y < placed.rows; ++y) {
      const unsigned char* row = bitmap.buffer + y * bitmap.pitch;
      for (int x = 0; x < placed.width; ++x) placed.ink.push_back((row[x >> 3] >> (7 - (x & 7))) & 1);
    }
    label->glyphs.push_back(std::move(placed));
    label->advances.push_back(advance);
    pen += advance;
  }
  return nullptr;
}

// The label as one entry of kExpectedLabels: its mask covers every pixel
// with ink, `pen` columns right of its left edge is where the line starts
// and `baseline` rows below its top the baseline.
std::string Entry(const Label& label) {
  int left = 0, right = 0, top = 0, bottom = 0;  // bounds, right and bottom exclusive
  for (int a : label.advances) right += a;
  for (const Placed& g : label.glyphs) {
    if (g.width == 0 || g.rows == 0) continue;
    left = std::min(left, g.left);
    right = std::max(right, g.left + g.width);
    top = std::min(top, g.top);
    bottom = std::max(bottom, g.top + g.rows);
  }
  const int width = right - left, height = bottom - top;
  std::vector<char> mask(size_t(width) * size_t(height), '.');
  for (const Placed& g : label.glyphs) {
    for (int y = 0; y < g.rows; ++y) {
      for (int x = 0; x < g.width; ++x) {
        if (g.ink[size_t(y) * size_t(g.width) + size_t(x)]) {
          mask[size_t(g.top + y - top) * size_t(width) + size_t(g.left + x - left)] = '#';
        }
      }
    }
  }
  std::string out = "    {\"" + label.reading + "\", " + std::to_string(width) + ", " +
                    std::to_string(height) + ", " + std::to_string(-left) + ", " +
                    std::to_string(-top) + ",\n     {";
  for (size_t i = 0; i < label.advances.size(); ++i) {
    out += (i ? ", " : "") + std::to_string(label.advances[i]);
  }
  out += "},\n";
  for (int y = 0; y < height; ++y) {
    out += "     \"" + std::string(mask.begin() + y * width, mask.begin() + (y + 1) * width) + "\"";
    out += y + 1 < height ? "\n" : "},\n";
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s FONT SIZE OUT.h\n", argv[0]);
    return 2;
  }
  FT_Library library;
  FT_Face face;
  if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, argv[1], 0, &face) != 0) {
    std::fprintf(stderr, "label_masks: cannot open the font %s (fonts-ipafont-gothic)\n", argv[1]);
    return 1;
  }
  const int size = std::atoi(argv[2]);
  if (size <= 0 || FT_Set_Pixel_Sizes(face, 0, FT_UInt(size)) != 0) {
    std::fprintf(stderr, "label_masks: the font cannot be drawn at %s pixels\n", argv[2]);
    return 1;
  }
  std::vector<const char*> readings;
  for (const LabelText& label : AllLabels()) readings.push_back(label.reading);

  std::string out =
      "// Made by label_masks from " + std::string(argv[1]) + " at " + argv[2] +
      " pixels; do not edit.\n"
      "#pragma once\n\n"
      "// A label as FreeType draws it: its reading, the mask's width and height,\n"
      "// the line's start and the baseline in it, each character's advance, and\n"
      "// the mask row by row, '#' for ink.\n"
      "struct ExpectedLabel {\n"
      "  const char* reading;\n"
      "  int width, height, pen, baseline;\n"
      "  int advances[100];\n"
      "  const char* mask;\n"
      "};\n\n"
      "inline constexpr int kExpectedSize = " + std::to_string(size) + ";\n"
      "inline constexpr ExpectedLabel kExpectedLabels[] = {\n";
  for (const char* reading : readings) {
    Label label;
    if (const char* failed = DrawLabel(face, reading, &label)) {
      std::fprintf(stderr, "label_masks: '%s': %s\n", reading, failed);
      return 1;
    }
    out += Entry(label);
  }
  out += "};\n";
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  std::ofstream file(argv[3], std::ios::binary);
  file << out;
  if (!file.flush()) {
    std::fprintf(stderr, "label_masks: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
