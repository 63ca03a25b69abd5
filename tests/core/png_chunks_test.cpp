// The chunks a picture is drawn from, kept from a whole file in memory
// (platform/core/pictures.cpp, PngKeepDrawnChunks), as the Windows kit
// hands them to its decoder. The fixture is a 1 x 1 red picture written by
// zlib and Python (its checksums are theirs, not ours), spliced with other
// chunks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/pictures.h"

namespace {

using Bytes = std::vector<unsigned char>;

const Bytes kSignature = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
const Bytes kHeader = {0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00,
                       0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x90,
                       0x77, 0x53, 0xDE};
const Bytes kData = {0x00, 0x00, 0x00, 0x0C, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0xF8,
                     0xCF, 0xC0, 0x00, 0x00, 0x03, 0x01, 0x01, 0x00, 0xC9, 0xFE, 0x92, 0xEF};
const Bytes kEnd = {0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
// A colour key for black, with its checksum.
const Bytes kKey = {0x00, 0x00, 0x00, 0x06, 0x74, 0x52, 0x4E, 0x53, 0x00, 0x00,
                    0x00, 0x00, 0x00, 0x00, 0x6E, 0xA6, 0x07, 0x91};
// A text chunk whose checksum is wrong, and an empty one (zero length).
const Bytes kBadText = {0x00, 0x00, 0x00, 0x03, 't', 'E', 'X', 't', 'a', 0x00, 'b',
                        0xDE, 0xAD, 0xBE, 0xEF};
const Bytes kEmptyGamma = {0x00, 0x00, 0x00, 0x00, 'g', 'A', 'M', 'A', 0x00, 0x00, 0x00, 0x00};

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

Bytes Damaged(Bytes chunk, size_t at) {
  chunk[at] ^= 0x01;
  return chunk;
}

struct Kept {
  bool accepted;
  Bytes bytes;
};

Kept Keep(Bytes file) {
  size_t size = file.size();
  const bool accepted = PngKeepDrawnChunks(file.data(), &size, "test.png");
  file.resize(size);
  return {accepted, file};
}

TEST(PngChunks, KeepsWhatThePictureIsDrawnFromAndNothingElse) {
  const Bytes plain = Join({kSignature, kHeader, kData, kEnd});
  const Bytes keyed = Join({kSignature, kHeader, kKey, kData, kEnd});
  Bytes manyTexts = Join({kSignature, kHeader});
  for (int i = 0; i < 1001; ++i) manyTexts = Join({manyTexts, kBadText});
  manyTexts = Join({manyTexts, kData, kEnd});
  const Bytes cut(plain.begin(), plain.begin() + 40);  // inside the image data

  const struct {
    const char* name;
    Bytes file;
    Bytes want;
  } kCases[] = {
      {"a plain picture, as it is", plain, plain},
      {"a damaged text chunk skipped", Join({kSignature, kHeader, kBadText, kData, kEnd}), plain},
      {"an empty gamma chunk skipped", Join({kSignature, kHeader, kEmptyGamma, kData, kEnd}),
       plain},
      {"1001 text chunks skipped", manyTexts, plain},
      {"the colour key kept", keyed, keyed},
      {"a colour key with a wrong checksum dropped",
       Join({kSignature, kHeader, Damaged(kKey, 14), kData, kEnd}), plain},
      {"bytes after the end dropped", Join({plain, Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9}}), plain},
      {"a file cut short kept as it is, for the decoder to say", cut, cut},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const Kept kept = Keep(c.file);
    EXPECT_TRUE(kept.accepted);
    EXPECT_EQ(kept.bytes, c.want);
  }
}

TEST(PngChunks, AWrongChecksumInWhatShapesThePictureRefusesIt) {
  const struct {
    const char* name;
    Bytes file;
  } kCases[] = {
      {"the header's checksum", Join({kSignature, Damaged(kHeader, 24), kData, kEnd})},
      {"a byte of the image data", Join({kSignature, kHeader, Damaged(kData, 12), kEnd})},
      {"the end's checksum", Join({kSignature, kHeader, kData, Damaged(kEnd, 11)})},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Keep(c.file).accepted);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("kit: cannot load picture 'test.png': the checksum of its "),
              std::string::npos)
        << said;
  }
}

}  // namespace
