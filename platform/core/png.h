// A PNG file as every platform's decoder reads it: the checks made before
// anything is decoded, and the stream of only the chunks the picture is
// drawn from.
//
// The header is checked first (a PNG, a size within the limits), then each
// chunk as it comes, before its bytes reach the decoder:
// - a chunk that claims more bytes than the file has left is a file cut
//   short, refused at once, whatever the chunk (a text chunk claiming 2 GB
//   is not read, nor given to a decoder that would allocate it);
// - a critical chunk the format does not define is refused by name;
// - the chunks the picture is drawn from (IHDR, PLTE, IDAT, IEND and the
//   transparency chunk tRNS) are handed on, their checksums checked: a
//   wrong checksum on a critical chunk refuses the picture, wherever the
//   chunk stands (the last IDAT and IEND included: PngStreamFinish reads
//   to IEND after a decoder that stopped early); a tRNS chunk whose
//   checksum is wrong is dropped, as any damaged ancillary chunk;
// - every other chunk (text, ICC profile, gamma, Exif...) is skipped
//   unread: its damage is no reason to refuse the picture, and it takes no
//   memory.
// A file that ends before its IEND chunk is cut short, and refused.
#pragma once

#include <cstddef>
#include <cstdint>

// Limits checked from the header, before anything is decoded: a 1 MB file
// can declare a picture of gigabytes. A side of up to 16384 pixels is
// accepted, and an area of up to 12288 x 12288 pixels (576 MiB decoded).
inline constexpr uint32_t kMaxPictureSide = 16384;
inline constexpr uint64_t kMaxPicturePixels = uint64_t{12288} * 12288;

// Where a stream reads the file's bytes from: a file through the backend,
// or bytes in memory.
struct PngSource {
  void* user = nullptr;
  uint64_t size = 0;  // the file's length in bytes
  // Up to `count` bytes at the position: the count read, 0 at the end, -1
  // on an error.
  long (*read)(void* user, void* to, size_t count) = nullptr;
  // The position moved on by `count` bytes; false on an error.
  bool (*skip)(void* user, uint64_t count) = nullptr;
};

struct PngStream {
  PngSource source;
  const char* path = nullptr;  // for the line
  uint64_t left = 0;           // bytes of the file not read yet
  // What is handed on next: bytes held (a chunk's length and type, its
  // checksum, a whole tRNS chunk), then `dataLeft` bytes read through.
  unsigned char held[8 + 1024 + 4] = {};
  size_t heldAt = 0;
  size_t heldEnd = 0;
  uint64_t dataLeft = 0;  // of the chunk being handed on
  uint32_t crc = 0;       // running checksum of its type and data
  unsigned char type[4] = {};
  bool ended = false;     // IEND handed on
  bool failed = false;    // refused: `reason` says why
  char reason[160] = {};
  uint32_t width = 0;     // from the header
  uint32_t height = 0;
  // Read ahead (PngStreamReadAhead): the kept bytes, handed on from memory
  // (malloc'd; PngStreamClose frees them), and whether the file was refused
  // after them: `reason` then says why, and `failed` is set when a read
  // reaches that point.
  unsigned char* ahead = nullptr;
  size_t aheadSize = 0;
  size_t aheadAt = 0;
  bool refusedAhead = false;
};

// Starts the stream: reads and checks the header. False, with the reason
// in the stream, when the file is not a PNG within the limits.
bool PngStreamStart(PngStream& stream, const PngSource& source, const char* path);
// A source over bytes in memory (a picture built into the program).
struct PngMemory {
  const unsigned char* bytes = nullptr;
  size_t size = 0;
  size_t at = 0;
};
PngSource PngMemorySource(PngMemory& memory);

// Hands on up to `count` bytes of the kept chunks: the count, 0 after IEND,
// -1 when refused (the reason is in the stream).
long PngStreamRead(PngStream& stream, void* to, size_t count);
// After a decoder finished: reads the rest up to IEND, checking it as it
// would have been handed on. False, with the reason, when refused.
bool PngStreamFinish(PngStream& stream);
// Every kept byte at once, in a malloc'd block, for a decoder that reads
// from memory. Null, with the reason in the stream (no memory included).
unsigned char* PngStreamReadAll(PngStream& stream, size_t* size);
// For a streaming decoder that must not wait for the file while it
// decodes: every kept byte is read now, up to the end or to the fault the
// file is refused at, and the reads after it are answered from memory,
// each as the file would have answered it: a read that reaches the fault
// is refused there, one before it is not, so that a decoder meets its own
// faults and the file's in the order they stand. False only without memory
// for the bytes (the stream is refused then, with that reason).
bool PngStreamReadAhead(PngStream& stream);
// Frees what the stream holds (the bytes read ahead).
void PngStreamClose(PngStream& stream);

// Whether a chunk of this type (its 4 letters) carries what the picture is
// drawn from: every critical chunk and the transparency chunk (tRNS).
bool PngChunkDrawn(const unsigned char* type);
