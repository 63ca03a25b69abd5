// The stream of the chunks a picture is drawn from (platform/core/png.h),
// as every platform's decoder reads it: what is kept, what is skipped
// unread, and what refuses the picture. The fixture is a 1 x 1 red picture
// written by zlib and Python (its checksums are theirs, not ours), spliced
// with other chunks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/png.h"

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

// A file in memory that counts the bytes read from it (skipped bytes are
// not read).
struct CountingFile {
  PngMemory memory;
  size_t read = 0;
};

long CountingRead(void* user, void* to, size_t count) {
  auto* file = static_cast<CountingFile*>(user);
  const size_t n = std::min(count, file->memory.size - file->memory.at);
  std::memcpy(to, file->memory.bytes + file->memory.at, n);
  file->memory.at += n;
  file->read += n;
  return long(n);
}
bool CountingSkip(void* user, uint64_t count) {
  auto* file = static_cast<CountingFile*>(user);
  if (count > file->memory.size - file->memory.at) return false;
  file->memory.at += size_t(count);
  return true;
}

struct Kept {
  bool accepted = false;
  Bytes bytes;
  std::string reason;
  size_t read = 0;  // bytes read from the file
};

// The whole stream at once, as a decoder that reads from memory takes it.
Kept Keep(const Bytes& file, uint64_t claimedSize = 0) {
  CountingFile counting{PngMemory{file.data(), file.size(), 0}, 0};
  const PngSource source{&counting, claimedSize ? claimedSize : file.size(), CountingRead,
                         CountingSkip};
  PngStream stream;
  Kept kept;
  size_t size = 0;
  unsigned char* bytes = nullptr;
  if (PngStreamStart(stream, source, "test.png")) bytes = PngStreamReadAll(stream, &size);
  kept.accepted = bytes != nullptr;
  if (bytes) kept.bytes.assign(bytes, bytes + size);
  std::free(bytes);
  kept.reason = stream.reason;
  kept.read = counting.read;
  return kept;
}

// The same stream read a byte at a time, as a streaming decoder may ask.
Kept KeepByteByByte(const Bytes& file) {
  PngMemory memory{file.data(), file.size(), 0};
  PngStream stream;
  Kept kept;
  if (PngStreamStart(stream, PngMemorySource(memory), "test.png")) {
    unsigned char byte;
    long got;
    while ((got = PngStreamRead(stream, &byte, 1)) == 1) kept.bytes.push_back(byte);
    kept.accepted = got == 0;
  }
  kept.reason = stream.reason;
  return kept;
}

TEST(PngStream, KeepsWhatThePictureIsDrawnFromAndNothingElse) {
  const Bytes plain = Join({kSignature, kHeader, kData, kEnd});
  const Bytes keyed = Join({kSignature, kHeader, kKey, kData, kEnd});
  Bytes manyTexts = Join({kSignature, kHeader});
  for (int i = 0; i < 1001; ++i) manyTexts = Join({manyTexts, kBadText});
  manyTexts = Join({manyTexts, kData, kEnd});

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
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const Kept kept = Keep(c.file);
    EXPECT_TRUE(kept.accepted) << kept.reason;
    EXPECT_EQ(kept.bytes, c.want);
    const Kept piecewise = KeepByteByByte(c.file);
    EXPECT_TRUE(piecewise.accepted) << piecewise.reason;
    EXPECT_EQ(piecewise.bytes, c.want);
  }
}

// A chunk skipped is never read: a text chunk of a megabyte costs the few
// bytes of its header.
TEST(PngStream, SkipsWhatIsNotDrawnUnread) {
  Bytes text = {0x00, 0x10, 0x00, 0x00, 't', 'E', 'X', 't'};
  text.resize(text.size() + 0x100000 + 4, 'x');  // its data and a checksum, never checked
  const Bytes file = Join({kSignature, kHeader, text, kData, kEnd});
  const Kept kept = Keep(file);
  EXPECT_TRUE(kept.accepted) << kept.reason;
  EXPECT_EQ(kept.bytes, Join({kSignature, kHeader, kData, kEnd}));
  EXPECT_LT(kept.read, size_t{200});
}

// Whatever refuses a picture refuses it in the stream, before a decoder
// sees the bytes, with the same words on every platform.
TEST(PngStream, RefusesADamagedOrTruncatedFileWithItsReason) {
  const Bytes plain = Join({kSignature, kHeader, kData, kEnd});
  // A text chunk that claims far more bytes than the file holds (the file
  // then simply goes on with its image data).
  const Bytes hugeText = {0x7F, 0xFF, 0xFF, 0xF0, 't', 'E', 'X', 't'};
  const Bytes unknownCritical = {0x00, 0x00, 0x00, 0x01, 'Q', 'U', 'X', 'X', 0x00,
                                 0x9B, 0x23, 0x52, 0x35};
  const Bytes badType = {0x00, 0x00, 0x00, 0x00, 'I', 'D', '1', 'T', 0x00, 0x00, 0x00, 0x00};
  const struct {
    const char* name;
    Bytes file;
    const char* reason;
  } kCases[] = {
      {"the header's checksum", Join({kSignature, Damaged(kHeader, 24), kData, kEnd}),
       "the checksum of its IHDR chunk is wrong"},
      {"a byte of the image data", Join({kSignature, kHeader, Damaged(kData, 12), kEnd}),
       "the checksum of its IDAT chunk is wrong"},
      {"the image data's checksum", Join({kSignature, kHeader, Damaged(kData, 23), kEnd}),
       "the checksum of its IDAT chunk is wrong"},
      {"the end's checksum", Join({kSignature, kHeader, kData, Damaged(kEnd, 11)}),
       "the checksum of its IEND chunk is wrong"},
      {"cut short in the image data", Bytes(plain.begin(), plain.begin() + 40),
       "the file ends too early"},
      {"cut short before the end", Join({kSignature, kHeader, kData}),
       "the file ends too early (it has no IEND chunk)"},
      {"a text chunk claiming 2 GB", Join({kSignature, kHeader, hugeText, kData, kEnd}),
       "the file ends too early (its tEXt chunk claims 2147483632 bytes"},
      {"an unknown critical chunk", Join({kSignature, kHeader, unknownCritical, kData, kEnd}),
       "it has an unknown critical chunk, QUXX"},
      {"a chunk type that is not letters", Join({kSignature, kHeader, badType, kData, kEnd}),
       "a chunk's type is not four letters"},
      {"not a PNG", Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0}, "not a PNG file"},
      {"a header cut short", Bytes(plain.begin(), plain.begin() + 20),
       "the PNG header is truncated or damaged"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const Kept kept = Keep(c.file);
    EXPECT_FALSE(kept.accepted);
    EXPECT_EQ(kept.reason.rfind(c.reason, 0), 0u) << kept.reason;
    const Kept piecewise = KeepByteByByte(c.file);
    EXPECT_FALSE(piecewise.accepted);
    EXPECT_EQ(piecewise.reason, kept.reason);
  }
}

// A decoder that has what it needs may stop reading before the last
// checksums: finishing the stream still checks them, to IEND.
TEST(PngStream, FinishingChecksWhatADecoderLeftUnread) {
  const struct {
    const char* name;
    Bytes file;
    bool accepted;
  } kCases[] = {
      {"sound", Join({kSignature, kHeader, kData, kEnd}), true},
      {"the last image data's checksum wrong",
       Join({kSignature, kHeader, Damaged(kData, 23), kEnd}), false},
      {"the end's checksum wrong", Join({kSignature, kHeader, kData, Damaged(kEnd, 11)}), false},
      {"no end", Join({kSignature, kHeader, kData}), false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    PngMemory memory{c.file.data(), c.file.size(), 0};
    PngStream stream;
    ASSERT_TRUE(PngStreamStart(stream, PngMemorySource(memory), "test.png"));
    // The signature, the header and the image data but its last byte.
    unsigned char head[8 + 25 + 8 + 11];
    ASSERT_EQ(PngStreamRead(stream, head, sizeof head), long(sizeof head));
    EXPECT_EQ(PngStreamFinish(stream), c.accepted) << stream.reason;
  }
}

// What a decoder reading `step` bytes at a time is answered: each read's
// count and the bytes given, up to a refusal, the end, or `reads` reads
// (0: no bound); then the rest finished, and the stream's verdict.
struct Answers {
  bool started = false;
  std::vector<long> counts;
  Bytes bytes;
  bool finished = false;
  bool failed = false;
  std::string reason;
};

Answers ReadThrough(const Bytes& file, size_t step, int reads, bool ahead) {
  PngMemory memory{file.data(), file.size(), 0};
  PngStream stream;
  Answers seen;
  seen.started = PngStreamStart(stream, PngMemorySource(memory), "test.png");
  if (seen.started) {
    if (ahead) {
      EXPECT_TRUE(PngStreamReadAhead(stream));
    }
    Bytes buffer(step);
    for (int n = 0; reads == 0 || n < reads; ++n) {
      const long got = PngStreamRead(stream, buffer.data(), step);
      seen.counts.push_back(got);
      if (got <= 0) break;
      seen.bytes.insert(seen.bytes.end(), buffer.begin(), buffer.begin() + got);
    }
    seen.finished = PngStreamFinish(stream);
  }
  seen.failed = stream.failed;
  seen.reason = stream.reason;
  PngStreamClose(stream);
  return seen;
}

// A stream read ahead answers every read as the file read as it comes
// does, whatever the damage and however the decoder reads: the same bytes,
// a refusal at the same read and not before, the same words. Every cut of
// two files and every byte of them damaged in turn, read in steps of
// several sizes, to the end or stopped early and finished.
TEST(PngStream, ReadAheadAnswersEveryReadAsTheFileWould) {
  const Bytes bases[] = {
      Join({kSignature, kHeader, kData, kEnd}),
      Join({kSignature, kHeader, kKey, kBadText, kData, kEmptyGamma, kEnd}),
  };
  std::vector<Bytes> files;
  for (const Bytes& base : bases) {
    for (size_t cut = 0; cut <= base.size(); ++cut) files.emplace_back(base.begin(), base.begin() + long(cut));
    for (size_t at = 0; at < base.size(); ++at) files.push_back(Damaged(base, at));
  }
  int compared = 0, refused = 0;
  for (size_t f = 0; f < files.size(); ++f) {
    for (const size_t step : {size_t{1}, size_t{2}, size_t{3}, size_t{7}, size_t{16}, size_t{4096}}) {
      for (const int reads : {0, 1, 2, 5, 9}) {
        SCOPED_TRACE(testing::Message() << "file " << f << ", steps of " << step << ", reads "
                                        << reads);
        const Answers live = ReadThrough(files[f], step, reads, false);
        const Answers ahead = ReadThrough(files[f], step, reads, true);
        ASSERT_EQ(ahead.started, live.started);
        ASSERT_EQ(ahead.counts, live.counts);
        ASSERT_EQ(ahead.bytes, live.bytes);
        ASSERT_EQ(ahead.finished, live.finished);
        ASSERT_EQ(ahead.failed, live.failed);
        ASSERT_EQ(ahead.reason, live.reason);
        ++compared;
        refused += live.failed;
      }
    }
  }
  // Both kinds were met: the files refused and the ones that load.
  EXPECT_GT(refused, 0);
  EXPECT_LT(refused, compared);
}

// The point of reading ahead: a fault further on does not refuse the reads
// before it. The end's checksum is wrong; the signature, the header and the
// image data are still given, and only the read past them is refused, with
// the fault's words.
TEST(PngStream, ReadAheadRefusesOnlyTheReadThatReachesTheFault) {
  const Bytes file = Join({kSignature, kHeader, kData, Damaged(kEnd, 11)});
  PngMemory memory{file.data(), file.size(), 0};
  PngStream stream;
  ASSERT_TRUE(PngStreamStart(stream, PngMemorySource(memory), "test.png"));
  ASSERT_TRUE(PngStreamReadAhead(stream));
  EXPECT_EQ(memory.at, file.size());  // the whole file read now
  EXPECT_FALSE(stream.failed);
  unsigned char head[8 + 25 + 24];
  ASSERT_EQ(PngStreamRead(stream, head, sizeof head), long(sizeof head));
  EXPECT_EQ(Bytes(head, head + sizeof head), Join({kSignature, kHeader, kData}));
  EXPECT_FALSE(stream.failed);
  unsigned char more[8];
  EXPECT_EQ(PngStreamRead(stream, more, 8), -1);
  EXPECT_TRUE(stream.failed);
  EXPECT_STREQ(stream.reason, "the checksum of its IEND chunk is wrong (the file is damaged)");
  PngStreamClose(stream);
  EXPECT_EQ(stream.ahead, nullptr);
}

// The header's limits, checked before anything else is read.
TEST(PngStream, RefusesAClaimedSizeBeyondTheLimits) {
  const struct {
    uint32_t width, height;
    bool accepted;
  } kCases[] = {
      {1, 1, true},
      {kMaxPictureSide, 1, true},
      {kMaxPictureSide + 1, 1, false},
      {1, kMaxPictureSide + 1, false},
      {0, 1, false},
      {12288, 12288, true},
      {12288, 12289, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    Bytes header = kHeader;
    for (int i = 0; i < 4; ++i) {
      header[size_t(8 + i)] = uint8_t(c.width >> (24 - 8 * i));
      header[size_t(12 + i)] = uint8_t(c.height >> (24 - 8 * i));
    }
    const Bytes file = Join({kSignature, header, kData, kEnd});
    PngMemory memory{file.data(), file.size(), 0};
    PngStream stream;
    EXPECT_EQ(PngStreamStart(stream, PngMemorySource(memory), "test.png"), c.accepted)
        << stream.reason;
  }
}

}  // namespace
