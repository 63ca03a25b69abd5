// The picture handle table and the header checks (see pictures.h).
#include "core/pictures.h"

#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "core/blend.h"
#include "core/config.h"
#include "core/frame.h"
#include "core/log.h"
#include "core/texture.h"
#include "kit.h"

namespace {

struct Pictures {
  std::vector<Picture> table;  // the handle is the index
  bool badHandleSaid = false;
};

// Lives as long as the process and is never destroyed: a library that ends
// the process with exit() (Xlib, on a lost display) then finds no
// half-destroyed table, and every picture's pixels stay reachable.
Pictures& pictures = *new Pictures;

}  // namespace

// Only PNG is decoded: other formats went to decoders without a size check
// of ours (a 54-byte BMP header claiming 30000 x 30000 pixels took 3.5 GB
// and 8 s, and "succeeded").
bool PngHeaderAcceptable(const unsigned char* header, size_t got, const char* path) {
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (got < sizeof kSignature || std::memcmp(header, kSignature, sizeof kSignature) != 0) {
    KitError("cannot load picture '%s': not a PNG file", path);
    return false;
  }
  if (got < kPngHeaderBytes || std::memcmp(header + 12, "IHDR", 4) != 0) {
    KitError("cannot load picture '%s': the PNG header is truncated or damaged", path);
    return false;
  }
  const uint32_t width = BigEndian32(header + 16);
  const uint32_t height = BigEndian32(header + 20);
  if (width == 0 || height == 0 || width > kMaxPictureSide || height > kMaxPictureSide) {
    KitError("cannot load picture '%s': its header claims %u x %u pixels (at most %u a side)", path,
             width, height, kMaxPictureSide);
    return false;
  }
  if (uint64_t{width} * height > kMaxPicturePixels) {
    KitError(
        "cannot load picture '%s': its header claims %u x %u pixels, %llu in all "
        "(at most %llu)",
        path, width, height, static_cast<unsigned long long>(uint64_t{width} * height),
        static_cast<unsigned long long>(kMaxPicturePixels));
    return false;
  }
  return true;
}

bool PngChunkDrawn(const unsigned char* type) {
  static const unsigned char kTransparency[4] = {'t', 'R', 'N', 'S'};
  const bool critical = (type[0] & 0x20) == 0;
  return critical || std::memcmp(type, kTransparency, 4) == 0;
}

namespace {

// PNG's checksum: CRC-32 (ISO 3309), over a chunk's type and data.
constexpr std::array<uint32_t, 256> kCrcTable = [] {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}();

uint32_t Crc32(const unsigned char* bytes, size_t length) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < length; ++i) c = kCrcTable[(c ^ bytes[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

}  // namespace

bool PngKeepDrawnChunks(unsigned char* bytes, size_t* size, const char* path) {
  constexpr size_t kSignatureBytes = 8;
  size_t from = kSignatureBytes, to = kSignatureBytes;
  while (from < *size) {
    const uint64_t length = from + 8 <= *size ? BigEndian32(bytes + from) : 0;
    const unsigned char* type = bytes + from + 4;
    const uint64_t whole = 8 + length + 4;  // length, type, data, checksum
    if (from + whole > *size) {
      // Cut short: kept as it is, for the decoder to find the end too early.
      std::memmove(bytes + to, bytes + from, *size - from);
      to += *size - from;
      from = *size;
      break;
    }
    const bool ending = std::memcmp(type, "IEND", 4) == 0;
    if (PngChunkDrawn(type)) {
      const bool sound = Crc32(type, size_t(length) + 4) == BigEndian32(type + 4 + length);
      const bool critical = (type[0] & 0x20) == 0;
      if (!sound && critical) {
        KitError("cannot load picture '%s': the checksum of its %.4s chunk is wrong (the file "
                 "is damaged)",
                 path, reinterpret_cast<const char*>(type));
        return false;
      }
      if (sound) {
        std::memmove(bytes + to, bytes + from, size_t(whole));
        to += size_t(whole);
      }
    }
    from += size_t(whole);
    if (ending) break;
  }
  *size = to;
  return true;
}

int PictureAdd(Picture&& picture) {
  pictures.table.push_back(std::move(picture));
  return static_cast<int>(pictures.table.size() - 1);
}

Picture* PictureForDraw(int handle, const char* operation) {
  if (handle >= 0 && static_cast<size_t>(handle) < pictures.table.size() &&
      pictures.table[static_cast<size_t>(handle)].texture) {
    return &pictures.table[static_cast<size_t>(handle)];
  }
  // A failed load has said its line already; an unknown handle is said once,
  // not on every frame.
  if (handle != -1) {
    KitErrorOnce(pictures.badHandleSaid, "%s: no picture has handle %d (not reported again)",
                 operation, handle);
  }
  return nullptr;
}

DrawOp PictureOp(const Picture& picture, int x, int y, int transparent) {
  DrawOp op;
  op.blend = PictureBlend(transparent, !picture.translucent);
  op.texture = picture.texture;
  op.opacity = static_cast<uint8_t>(CurrentBlend().alpha);
  op.target = Rect{x, y, op.texture->width, op.texture->height};
  return op;
}

void PicturesRelease() {
  for (Picture& picture : pictures.table) ReleaseTexture(picture.texture);
  pictures.table.clear();
  pictures.badHandleSaid = false;
}

bool PictureLoadRefused(const char* path) {
  if (KitRefuse("LoadPicture", path ? path : "")) return true;
  if (!path || !*path) {
    KitError("cannot load picture: no path given");
    return true;
  }
  return false;
}

// Drawing a picture is the same on every platform: the loaded texture
// recorded under the current blend mode.
int DrawPicture(int x, int y, int handle, int transparent) {
  if (KitRefuse("DrawPicture")) return -1;
  const Picture* picture = PictureForDraw(handle, "DrawPicture");
  if (!picture) return -1;
  FrameRecord(PictureOp(*picture, x, y, transparent));
  return 0;
}
