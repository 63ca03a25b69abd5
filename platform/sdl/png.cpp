// Pictures on Linux (see png.h).
#include "png.h"

#include <fcntl.h>
#include <spng.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/log.h"
#include "core/png.h"

namespace {

// What libspng may keep of the chunks it is given besides the image data.
// Only the transparency chunk (tRNS) reaches it among the ancillary ones
// (core/png.h), so this bounds a damaged or hostile one.
constexpr size_t kMaxChunkCacheBytes = size_t{8} << 20;

int StreamRead(spng_ctx* ctx, void* user, void* destination, size_t length) {
  (void)ctx;
  auto* stream = static_cast<PngStream*>(user);
  const long got = PngStreamRead(*stream, destination, length);
  if (got < 0) return SPNG_IO_ERROR;
  if (size_t(got) < length) return SPNG_IO_EOF;
  return 0;
}

// libspng's reason; its words for the chunk limit get the limit added.
const char* Reason(int error) {
  static char line[160];
  if (error == SPNG_ECHUNK_LIMITS) {
    std::snprintf(line, sizeof line, "%s (at most %zu MiB of chunks besides the image data)",
                  spng_strerror(error), kMaxChunkCacheBytes >> 20);
    return line;
  }
  if (error == SPNG_EOF || error == SPNG_IO_EOF) {
    return "the file ends too early (it is cut short)";
  }
  return spng_strerror(error);
}

int Decode(spng_ctx* ctx, PngStream& stream, DecodedPicture* out) {
  int error = spng_set_png_stream(ctx, StreamRead, &stream);
  if (!error) error = spng_set_image_limits(ctx, kMaxPictureSide, kMaxPictureSide);
  if (!error) error = spng_set_chunk_limits(ctx, kMaxChunkCacheBytes, kMaxChunkCacheBytes);
  // Checksums are the core's (core/png.h): a chunk that reaches libspng has
  // been checked, or is refused before its checksum is handed on.
  if (!error) error = spng_set_crc_action(ctx, SPNG_CRC_USE, SPNG_CRC_USE);
  spng_ihdr ihdr{};
  if (!error) error = spng_get_ihdr(ctx, &ihdr);
  size_t size = 0;
  if (!error) error = spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size);
  if (error) return error;
  // One copy of the pixels at any moment: decoded in place into the block
  // that becomes the texture.
  out->pixels = static_cast<uint32_t*>(std::malloc(size));
  if (!out->pixels) return SPNG_EMEM;
  out->width = static_cast<int>(ihdr.width);
  out->height = static_cast<int>(ihdr.height);
  // A colour key (tRNS) becomes alpha.
  error = spng_decode_image(ctx, out->pixels, size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
  if (error) return error;
  spng_trns trns;
  const bool keyed = spng_get_trns(ctx, &trns) == 0;
  out->rgbaBytes = true;
  out->mayBeTranslucent = keyed || ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA ||
                          ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  return 0;
}

}  // namespace

// Opened without blocking, the descriptor itself is checked: what the path
// names may change between a look and an open (a file swapped for a FIFO,
// whose open would block until a writer came).
const char* BackendOpenPicture(const char* path, PictureFile* file) {
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  struct stat info;
  const char* refusal = nullptr;
  if (fstat(fd, &info) != 0) {
    refusal = std::strerror(errno);
  } else if (!S_ISREG(info.st_mode)) {
    refusal = "not a regular file";
  }
  if (refusal) {
    close(fd);
    return refusal;
  }
  file->handle = reinterpret_cast<void*>(intptr_t{fd});
  file->size = uint64_t(info.st_size);
  return nullptr;
}

long BackendReadPicture(PictureFile& file, void* to, size_t count) {
  const int fd = int(reinterpret_cast<intptr_t>(file.handle));
  ssize_t got;
  do {
    got = read(fd, to, count);
  } while (got < 0 && errno == EINTR);
  return long(got);
}

bool BackendSkipPicture(PictureFile& file, uint64_t count) {
  const int fd = int(reinterpret_cast<intptr_t>(file.handle));
  return lseek(fd, off_t(count), SEEK_CUR) >= 0;
}

void BackendClosePicture(PictureFile& file) {
  close(int(reinterpret_cast<intptr_t>(file.handle)));
  file = PictureFile{};
}

const char* BackendDecodePicture(PngStream& stream, DecodedPicture* out) {
  spng_ctx* ctx = spng_ctx_new(0);
  if (!ctx) return "no memory";
  const int error = Decode(ctx, stream, out);
  spng_ctx_free(ctx);
  return error ? Reason(error) : nullptr;
}

bool DecodeBuiltInPng(const unsigned char* bytes, size_t size, const char* name,
                      DecodedPicture* out) {
  PngMemory memory{bytes, size, 0};
  PngStream stream;
  const char* failed = nullptr;
  if (PngStreamStart(stream, PngMemorySource(memory), name)) {
    failed = BackendDecodePicture(stream, out);
    if (!failed && !PngStreamFinish(stream)) failed = stream.reason;
  }
  if (stream.failed) failed = stream.reason;
  if (!failed) return true;
  std::free(out->pixels);
  out->pixels = nullptr;
  KitError("cannot load %s: %s", name, failed);
  return false;
}
