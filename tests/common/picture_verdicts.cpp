// Damaged and hostile pictures (see picture_verdicts.h), made from a sound
// one by cutting it into its chunks and putting them back otherwise.
#include "picture_verdicts.h"

#include <cstring>
#include <string>

#include "png_forms.h"
#include "png_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct StoredChunk {
  std::string type;
  Bytes stored;  // length, type, data, checksum
};

uint32_t Length(const uint8_t* b) {
  return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
}

// The chunks of a sound file, after its signature.
std::vector<StoredChunk> Chunks(const Bytes& file) {
  std::vector<StoredChunk> chunks;
  for (size_t at = 8; at + 12 <= file.size();) {
    const size_t whole = 12 + Length(&file[at]);
    chunks.push_back({std::string(reinterpret_cast<const char*>(&file[at + 4]), 4),
                      Bytes(file.begin() + long(at), file.begin() + long(at + whole))});
    at += whole;
  }
  return chunks;
}

Bytes Signature(const Bytes& file) { return Bytes(file.begin(), file.begin() + 8); }

void Append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

// The file rebuilt with `insert` put before each chunk of type `before`.
Bytes Rebuilt(const Bytes& file, const std::string& before, const Bytes& insert) {
  Bytes out = Signature(file);
  for (const StoredChunk& chunk : Chunks(file)) {
    if (chunk.type == before) Append(out, insert);
    Append(out, chunk.stored);
  }
  return out;
}

// The image data split in two chunks, both sound.
Bytes TwoDataChunks(const Bytes& file) {
  Bytes out = Signature(file);
  for (const StoredChunk& chunk : Chunks(file)) {
    if (chunk.type != "IDAT") {
      Append(out, chunk.stored);
      continue;
    }
    const Bytes data(chunk.stored.begin() + 8, chunk.stored.end() - 4);
    const size_t half = data.size() / 2;
    Append(out, png::ChunkBytes({"IDAT", Bytes(data.begin(), data.begin() + long(half))}));
    Append(out, png::ChunkBytes({"IDAT", Bytes(data.begin() + long(half), data.end())}));
  }
  return out;
}

// One byte of the checksum of the n-th chunk of this type (-1: the last)
// flipped.
Bytes WrongChecksum(const Bytes& file, const std::string& type, int nth) {
  std::vector<size_t> ends;
  size_t at = 8;
  for (const StoredChunk& chunk : Chunks(file)) {
    at += chunk.stored.size();
    if (chunk.type == type) ends.push_back(at);
  }
  Bytes out = file;
  const size_t end = nth < 0 ? ends.back() : ends[size_t(nth)];
  out[end - 1] ^= 0x01;
  return out;
}

// The file cut `into` bytes (1 to 4) into the checksum of its last chunk
// of this type, with the refusal that cut must get: the chunk claims its
// length, and what follows its header, less the 4 bytes its checksum
// takes, is what is left for the data.
PictureVerdict CutInLastChecksum(const std::string& name, const Bytes& file,
                                 const std::string& type, int into) {
  size_t at = 8;
  size_t header = 0;
  uint32_t length = 0;
  for (const StoredChunk& chunk : Chunks(file)) {
    if (chunk.type == type) {
      header = at + 8;
      length = Length(chunk.stored.data());
    }
    at += chunk.stored.size();
  }
  const size_t keep = header + length + 4 - size_t(into);
  const size_t left = keep - header;
  return {name + ", cut " + std::to_string(into) + (into == 1 ? " byte" : " bytes") +
              " into its checksum",
          Bytes(file.begin(), file.begin() + long(keep)),
          "the file ends too early (its " + type + " chunk claims " + std::to_string(length) +
              " bytes; " + std::to_string(left - 4) + " are left)"};
}

Bytes WithoutEnd(const Bytes& file) {
  Bytes out = Signature(file);
  for (const StoredChunk& chunk : Chunks(file)) {
    if (chunk.type != "IEND") Append(out, chunk.stored);
  }
  return out;
}

}  // namespace

std::vector<PictureVerdict> PictureVerdicts() {
  const Bytes sound = png::SolidRgba(64, 64, 10, 20, 30, 255);
  const Bytes split = TwoDataChunks(sound);
  Bytes cut = sound;
  cut.resize(cut.size() / 2);
  // A text chunk's header claiming 2 GB; the file then simply goes on.
  const Bytes hugeTextHeader = {0x7F, 0xFF, 0xFF, 0xF0, 't', 'E', 'X', 't'};
  // One claiming 2.2 GB (0x89800000), more than the format lets a chunk
  // hold: refused at its header, however long the file.
  const Bytes overlongTextHeader = {0x89, 0x80, 0x00, 0x00, 't', 'E', 'X', 't'};
  Bytes withJunk = sound;
  Append(withJunk, Bytes(100, 0xAB));
  // A text chunk, which is skipped unread, as the last chunk before the end.
  const Bytes withText = Rebuilt(sound, "IEND", png::ChunkBytes(png::TextChunk(40)));
  std::vector<PictureVerdict> verdicts = {
      {"sound", sound, ""},
      {"sound, its image data in two chunks", split, ""},
      {"junk after the end", withJunk, ""},
      {"a text chunk claiming 2 GB", Rebuilt(sound, "IDAT", hugeTextHeader),
       "the file ends too early (its tEXt chunk claims 2147483632 bytes"},
      {"a text chunk claiming more than a chunk may hold", Rebuilt(sound, "IDAT", overlongTextHeader),
       "its tEXt chunk claims 2306867200 bytes, more than a chunk may hold (the file is damaged)"},
      {"the first image data's checksum wrong", WrongChecksum(split, "IDAT", 0),
       "the checksum of its IDAT chunk is wrong"},
      {"the last image data's checksum wrong", WrongChecksum(split, "IDAT", -1),
       "the checksum of its IDAT chunk is wrong"},
      {"the end's checksum wrong", WrongChecksum(sound, "IEND", -1),
       "the checksum of its IEND chunk is wrong"},
      {"cut short in the image data", cut, "the file ends too early"},
      {"no end chunk", WithoutEnd(sound), "the file ends too early (it has no IEND chunk)"},
      {"an unknown critical chunk", Rebuilt(sound, "IDAT", png::ChunkBytes({"QUXX", {1, 2}})),
       "it has an unknown critical chunk, QUXX"},
      {"not a PNG", Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}, "not a PNG file"},
  };
  // Cut inside a checksum: of the image data, which is drawn from, and of
  // a text chunk, which is skipped; the data whole, the checksum not.
  for (int into = 1; into <= 4; ++into) {
    verdicts.push_back(CutInLastChecksum("the last image data", split, "IDAT", into));
    verdicts.push_back(CutInLastChecksum("a text chunk", withText, "tEXt", into));
  }
  return verdicts;
}
