// A PNG file's checks and the stream of its kept chunks (see png.h).
#include "core/png.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/log.h"

namespace {

constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// The signature, IHDR's length and type, and the picture's width and height.
constexpr size_t kHeaderBytes = 24;
// The longest chunk the format allows.
constexpr uint32_t kMaxChunkLength = 0x7FFFFFFF;
// More than any sound transparency chunk holds (a palette's has 256 bytes):
// one longer is damaged, and dropped unread.
constexpr uint32_t kMaxTransparencyBytes = 1024;
// The critical chunks the format defines; any other is refused.
constexpr const char* kKnownCritical[] = {"IHDR", "PLTE", "IDAT", "IEND"};

// PNG's checksum: CRC-32 (ISO 3309) over a chunk's type and data.
constexpr std::array<uint32_t, 256> kCrcTable = [] {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}();

uint32_t CrcAdd(uint32_t crc, const unsigned char* bytes, size_t length) {
  for (size_t i = 0; i < length; ++i) crc = kCrcTable[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}
constexpr uint32_t kCrcStart = 0xFFFFFFFFu;
uint32_t CrcEnd(uint32_t crc) { return crc ^ 0xFFFFFFFFu; }

uint32_t BigEndian32(const unsigned char* b) {
  return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
}

bool Refuse(PngStream& s, const char* format, ...) KIT_PRINTF(2);
bool Refuse(PngStream& s, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(s.reason, sizeof s.reason, format, args);
  va_end(args);
  s.failed = true;
  return false;
}

// Reads `count` bytes of the file, fewer only at its end; -1 on an error.
long ReadRaw(PngStream& s, unsigned char* to, size_t count) {
  size_t got = 0;
  while (got < count) {
    const long n = s.source.read(s.source.user, to + got, count - got);
    if (n < 0) return -1;
    if (n == 0) break;
    got += size_t(n);
  }
  s.left -= std::min<uint64_t>(s.left, got);
  return long(got);
}

bool ReadFailed(PngStream& s) { return Refuse(s, "the file cannot be read"); }

bool CutShort(PngStream& s) {
  return Refuse(s, "the file ends too early (it is cut short in its %.4s chunk)",
                reinterpret_cast<const char*>(s.type));
}

bool IsLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool Critical(const unsigned char* type) { return (type[0] & 0x20) == 0; }

bool Known(const unsigned char* type) {
  for (const char* known : kKnownCritical) {
    if (std::memcmp(type, known, 4) == 0) return true;
  }
  return false;
}

void Hold(PngStream& s, const unsigned char* bytes, size_t count) {
  if (s.heldAt == s.heldEnd) s.heldAt = s.heldEnd = 0;
  std::memcpy(s.held + s.heldEnd, bytes, count);
  s.heldEnd += count;
}

// The chunk's data all handed on: its checksum read and checked, and held
// to be handed on after it.
bool CloseChunk(PngStream& s) {
  unsigned char stored[4];
  const long got = ReadRaw(s, stored, 4);
  if (got < 0) return ReadFailed(s);
  if (got < 4) return CutShort(s);
  if (CrcEnd(s.crc) != BigEndian32(stored)) {
    return Refuse(s, "the checksum of its %.4s chunk is wrong (the file is damaged)",
                  reinterpret_cast<const char*>(s.type));
  }
  Hold(s, stored, 4);
  if (std::memcmp(s.type, "IEND", 4) == 0) s.ended = true;
  return true;
}

// A transparency chunk, read whole: held when its checksum is right,
// dropped otherwise.
bool HoldTransparency(PngStream& s, const unsigned char* header, uint32_t length) {
  unsigned char chunk[8 + kMaxTransparencyBytes + 4];
  std::memcpy(chunk, header, 8);
  const long got = ReadRaw(s, chunk + 8, size_t(length) + 4);
  if (got < 0) return ReadFailed(s);
  if (size_t(got) < size_t(length) + 4) return CutShort(s);
  const uint32_t crc = CrcEnd(CrcAdd(kCrcStart, chunk + 4, size_t(length) + 4));
  if (crc == BigEndian32(chunk + 8 + length)) Hold(s, chunk, 8 + size_t(length) + 4);
  return true;
}

// The next chunk's header read and judged: held to be handed on, or the
// chunk skipped. False when refused.
bool NextChunk(PngStream& s) {
  unsigned char header[8];
  const long got = ReadRaw(s, header, 8);
  if (got < 0) return ReadFailed(s);
  if (got == 0) return Refuse(s, "the file ends too early (it has no IEND chunk)");
  if (got < 8) return Refuse(s, "the file ends too early (it is cut short in a chunk's header)");
  const uint32_t length = BigEndian32(header);
  const unsigned char* type = header + 4;
  std::memcpy(s.type, type, 4);
  if (!IsLetter(type[0]) || !IsLetter(type[1]) || !IsLetter(type[2]) || !IsLetter(type[3])) {
    return Refuse(s, "a chunk's type is not four letters (the file is damaged)");
  }
  if (length > kMaxChunkLength) {
    return Refuse(s, "its %.4s chunk claims %u bytes, more than a chunk may hold (the file is "
                     "damaged)",
                  reinterpret_cast<const char*>(type), length);
  }
  if (uint64_t{length} + 4 > s.left) {
    return Refuse(s,
                  "the file ends too early (its %.4s chunk claims %u bytes; %llu are left)",
                  reinterpret_cast<const char*>(type), length,
                  static_cast<unsigned long long>(s.left >= 4 ? s.left - 4 : 0));
  }
  if (Critical(type) && !Known(type)) {
    return Refuse(s, "it has an unknown critical chunk, %.4s", reinterpret_cast<const char*>(type));
  }
  if (!PngChunkDrawn(type)) {
    if (!s.source.skip(s.source.user, uint64_t{length} + 4)) return ReadFailed(s);
    s.left -= uint64_t{length} + 4;
    return true;
  }
  if (!Critical(type)) {  // the transparency chunk
    if (length <= kMaxTransparencyBytes) return HoldTransparency(s, header, length);
    if (!s.source.skip(s.source.user, uint64_t{length} + 4)) return ReadFailed(s);
    s.left -= uint64_t{length} + 4;
    return true;
  }
  Hold(s, header, 8);
  s.crc = CrcAdd(kCrcStart, type, 4);
  s.dataLeft = length;
  return length > 0 || CloseChunk(s);
}

long MemoryRead(void* user, void* to, size_t count) {
  auto* m = static_cast<PngMemory*>(user);
  const size_t n = std::min(count, m->size - m->at);
  if (n == 0) return 0;  // at the end, or no bytes at all (which may have no address)
  std::memcpy(to, m->bytes + m->at, n);
  m->at += n;
  return long(n);
}

bool MemorySkip(void* user, uint64_t count) {
  auto* m = static_cast<PngMemory*>(user);
  if (count > m->size - m->at) return false;
  m->at += size_t(count);
  return true;
}

// A read answered from the bytes read ahead: refused where it reaches the
// point the file was refused at.
long ReadAheadBytes(PngStream& s, unsigned char* to, size_t count) {
  if (s.failed) return -1;
  const size_t left = s.aheadSize - s.aheadAt;
  if (count > left && s.refusedAhead) {
    s.failed = true;
    return -1;
  }
  const size_t n = std::min(count, left);
  std::memcpy(to, s.ahead + s.aheadAt, n);
  s.aheadAt += n;
  return long(n);
}

}  // namespace

bool PngChunkDrawn(const unsigned char* type) {
  return Critical(type) || std::memcmp(type, "tRNS", 4) == 0;
}

PngSource PngMemorySource(PngMemory& memory) {
  return PngSource{&memory, memory.size, MemoryRead, MemorySkip};
}

bool PngStreamStart(PngStream& s, const PngSource& source, const char* path) {
  s = PngStream{};
  s.source = source;
  s.path = path;
  s.left = source.size;
  unsigned char header[kHeaderBytes];
  const long got = ReadRaw(s, header, kHeaderBytes);
  if (got < 0) return ReadFailed(s);
  if (size_t(got) < sizeof kSignature || std::memcmp(header, kSignature, sizeof kSignature) != 0) {
    return Refuse(s, "not a PNG file");
  }
  const uint32_t length = BigEndian32(header + 8);
  if (size_t(got) < kHeaderBytes || std::memcmp(header + 12, "IHDR", 4) != 0 || length < 8 ||
      length > kMaxChunkLength || uint64_t{length} - 8 + 4 > s.left) {
    return Refuse(s, "the PNG header is truncated or damaged");
  }
  s.width = BigEndian32(header + 16);
  s.height = BigEndian32(header + 20);
  if (s.width == 0 || s.height == 0) {
    return Refuse(s, "its header claims %u x %u pixels (a picture has at least 1 a side)", s.width,
                  s.height);
  }
  if (s.width > kMaxPictureSide || s.height > kMaxPictureSide) {
    return Refuse(s, "its header claims %u x %u pixels (at most %u a side)", s.width, s.height,
                  kMaxPictureSide);
  }
  if (uint64_t{s.width} * s.height > kMaxPicturePixels) {
    return Refuse(s, "its header claims %u x %u pixels, %llu in all (at most %llu)", s.width,
                  s.height, static_cast<unsigned long long>(uint64_t{s.width} * s.height),
                  static_cast<unsigned long long>(kMaxPicturePixels));
  }
  // The header read so far is handed on first, the rest of IHDR after it.
  std::memcpy(s.type, "IHDR", 4);
  Hold(s, header, kHeaderBytes);
  s.crc = CrcAdd(kCrcStart, header + 12, 12);
  s.dataLeft = length - 8;
  return s.dataLeft > 0 || CloseChunk(s);
}

long PngStreamRead(PngStream& s, void* to, size_t count) {
  auto* out = static_cast<unsigned char*>(to);
  if (s.ahead) return ReadAheadBytes(s, out, count);
  size_t given = 0;
  while (given < count && !s.failed) {
    if (s.heldAt < s.heldEnd) {
      const size_t n = std::min(count - given, s.heldEnd - s.heldAt);
      std::memcpy(out + given, s.held + s.heldAt, n);
      s.heldAt += n;
      given += n;
    } else if (s.dataLeft > 0) {
      const size_t want = size_t(std::min<uint64_t>(count - given, s.dataLeft));
      const long got = ReadRaw(s, out + given, want);
      if (got < 0) return ReadFailed(s), -1;
      if (size_t(got) < want) return CutShort(s), -1;
      s.crc = CrcAdd(s.crc, out + given, want);
      s.dataLeft -= want;
      given += want;
      if (s.dataLeft == 0) CloseChunk(s);
    } else if (s.ended) {
      break;
    } else {
      NextChunk(s);
    }
  }
  return s.failed ? -1 : long(given);
}

bool PngStreamFinish(PngStream& s) {
  unsigned char scratch[4096];
  while (PngStreamRead(s, scratch, sizeof scratch) > 0) {
  }
  return !s.failed;
}

unsigned char* PngStreamReadAll(PngStream& s, size_t* size) {
  size_t capacity = size_t(std::min<uint64_t>(s.source.size, uint64_t{1} << 16));
  size_t have = 0;
  auto* bytes = static_cast<unsigned char*>(std::malloc(capacity));
  while (bytes) {
    if (have == capacity) {
      // The kept chunks are never more than the file.
      const size_t grown = size_t(std::min<uint64_t>(s.source.size, uint64_t{capacity} * 2));
      if (grown == capacity) break;
      auto* more = static_cast<unsigned char*>(std::realloc(bytes, grown));
      if (!more) {
        std::free(bytes);
        bytes = nullptr;
        break;
      }
      bytes = more;
      capacity = grown;
    }
    const long got = PngStreamRead(s, bytes + have, capacity - have);
    if (got <= 0) break;
    have += size_t(got);
  }
  // Kept bytes are never more than the file: with all of it kept, the
  // stream must be at its end.
  if (bytes && !s.failed) PngStreamFinish(s);
  if (!bytes && !s.failed) {
    Refuse(s, "no memory for its %llu bytes", static_cast<unsigned long long>(s.source.size));
  }
  if (s.failed || !bytes) {
    std::free(bytes);
    return nullptr;
  }
  *size = have;
  return bytes;
}

bool PngStreamReadAhead(PngStream& s) {
  if (s.failed || s.ahead) return true;
  unsigned char* bytes = nullptr;
  size_t capacity = 0;
  size_t have = 0;
  for (;;) {
    if (have == capacity) {
      const size_t grown =
          capacity ? capacity * 2 : size_t(std::clamp<uint64_t>(s.source.size, 64, uint64_t{1} << 16));
      auto* more = static_cast<unsigned char*>(std::realloc(bytes, grown));
      if (!more) {
        std::free(bytes);
        return Refuse(s, "no memory for its %llu bytes",
                      static_cast<unsigned long long>(s.source.size));
      }
      bytes = more;
      capacity = grown;
    }
    unsigned char* to = bytes + have;
    const size_t room = capacity - have;
    // As PngStreamRead hands them on, a byte at a time: the bytes kept are
    // the ones a read is answered with before the fault.
    if (s.heldAt < s.heldEnd) {
      const size_t n = std::min(room, s.heldEnd - s.heldAt);
      std::memcpy(to, s.held + s.heldAt, n);
      s.heldAt += n;
      have += n;
    } else if (s.dataLeft > 0) {
      const size_t want = size_t(std::min<uint64_t>(room, s.dataLeft));
      const long got = ReadRaw(s, to, want);
      if (got < 0) {
        ReadFailed(s);
        break;
      }
      s.crc = CrcAdd(s.crc, to, size_t(got));
      s.dataLeft -= uint64_t(got);
      if (size_t(got) < want) {
        have += size_t(got);
        CutShort(s);
        break;
      }
      // The read that hands on a chunk's last byte is the one refused
      // when its checksum is wrong.
      if (s.dataLeft == 0 && !CloseChunk(s)) {
        have += want - 1;
        break;
      }
      have += want;
    } else if (s.ended || !NextChunk(s)) {
      break;
    }
  }
  s.ahead = bytes;
  s.aheadSize = have;
  s.aheadAt = 0;
  s.refusedAhead = s.failed;
  s.failed = false;
  return true;
}

void PngStreamClose(PngStream& s) {
  std::free(s.ahead);
  s.ahead = nullptr;
  s.aheadSize = s.aheadAt = 0;
}
