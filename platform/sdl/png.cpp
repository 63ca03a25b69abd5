// PNG decoding (see png.h).
#include "png.h"

#include <fcntl.h>
#include <spng.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/log.h"
#include "core/pictures.h"

namespace {

// What libspng may keep of the chunks it is given besides the image data.
// Only the transparency chunk (tRNS) reaches it among the ancillary ones
// (see ChunkFilter), so this bounds a damaged or hostile one.
constexpr size_t kMaxChunkCacheBytes = size_t{8} << 20;

// The file as libspng reads it: the signature and the chunks the picture
// is drawn from (core/pictures.h, PngChunkDrawn), byte for byte; every
// other chunk skipped unread, as the file is read.
struct ChunkFilter {
  std::FILE* file = nullptr;
  unsigned char header[8] = {};  // the kept chunk's length and type, being handed on
  int headerLeft = 0;
  uint64_t passLeft = 8;  // bytes to hand on as they are: first the signature
};

int FilteredRead(spng_ctx* ctx, void* user, void* destination, size_t length) {
  (void)ctx;
  auto* filter = static_cast<ChunkFilter*>(user);
  auto* out = static_cast<unsigned char*>(destination);
  while (length > 0) {
    if (filter->headerLeft > 0) {
      const size_t n = std::min<size_t>(length, size_t(filter->headerLeft));
      std::memcpy(out, filter->header + (8 - filter->headerLeft), n);
      filter->headerLeft -= int(n);
      out += n;
      length -= n;
      continue;
    }
    if (filter->passLeft > 0) {
      const size_t want = size_t(std::min<uint64_t>(length, filter->passLeft));
      const size_t got = std::fread(out, 1, want, filter->file);
      if (got == 0) return std::ferror(filter->file) ? SPNG_IO_ERROR : SPNG_IO_EOF;
      filter->passLeft -= got;
      out += got;
      length -= got;
      continue;
    }
    // A chunk starts: its length and type decide.
    if (std::fread(filter->header, 1, 8, filter->file) != 8) {
      return std::ferror(filter->file) ? SPNG_IO_ERROR : SPNG_IO_EOF;
    }
    const uint64_t size = BigEndian32(filter->header);
    const unsigned char* type = filter->header + 4;
    if (PngChunkDrawn(type)) {
      filter->headerLeft = 8;
      filter->passLeft = size + 4;  // the data and the checksum
    } else if (fseeko(filter->file, off_t(size + 4), SEEK_CUR) != 0) {
      return SPNG_IO_ERROR;
    }
  }
  return 0;
}

// libspng's reason; its words for the chunk limit get the limit added.
void DecodeError(const char* path, int error) {
  if (error == SPNG_ECHUNK_LIMITS) {
    KitError("cannot load picture '%s': %s (at most %zu MiB of chunks besides the image data)",
             path, spng_strerror(error), kMaxChunkCacheBytes >> 20);
  } else if (error == SPNG_EOF) {
    KitError("cannot load picture '%s': the file ends too early (%s)", path, spng_strerror(error));
  } else {
    KitError("cannot load picture '%s': %s", path, spng_strerror(error));
  }
}

// Decodes from a context whose source is set, and frees it.
bool DecodeWith(spng_ctx* ctx, const char* path, Decoded* out) {
  int error = spng_set_image_limits(ctx, kMaxPictureSide, kMaxPictureSide);
  if (!error) error = spng_set_chunk_limits(ctx, kMaxChunkCacheBytes, kMaxChunkCacheBytes);
  // A bad checksum fails the picture in a chunk that shapes it, and drops the
  // chunk otherwise (as libpng does).
  if (!error) error = spng_set_crc_action(ctx, SPNG_CRC_ERROR, SPNG_CRC_DISCARD);
  spng_ihdr ihdr{};
  if (!error) error = spng_get_ihdr(ctx, &ihdr);
  size_t size = 0;
  if (!error) error = spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size);
  if (error) {
    DecodeError(path, error);
    spng_ctx_free(ctx);
    return false;
  }
  uint32_t* pixels = static_cast<uint32_t*>(std::malloc(size));
  if (!pixels) {
    KitError("cannot load picture '%s': no memory for %u x %u pixels", path, ihdr.width,
             ihdr.height);
    spng_ctx_free(ctx);
    return false;
  }
  // A colour key (tRNS) becomes alpha.
  error = spng_decode_image(ctx, pixels, size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
  if (error) {
    DecodeError(path, error);
    std::free(pixels);
    spng_ctx_free(ctx);
    return false;
  }
  spng_trns trns;
  const bool keyed = spng_get_trns(ctx, &trns) == 0;
  spng_ctx_free(ctx);
  out->pixels = pixels;
  out->width = static_cast<int>(ihdr.width);
  out->height = static_cast<int>(ihdr.height);
  out->mayBeTranslucent = keyed || ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA ||
                          ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  return true;
}

// Reads the header into `header` and checks it; the file is then read again
// from its start.
bool HeaderAcceptable(std::FILE* file, const char* path) {
  unsigned char header[kPngHeaderBytes];
  const size_t got = std::fread(header, 1, sizeof header, file);
  if (std::ferror(file)) {
    KitError("cannot load picture '%s': %s", path, std::strerror(errno));
    return false;
  }
  std::rewind(file);
  return PngHeaderAcceptable(header, got, path);
}

bool DecodeOpened(std::FILE* file, const char* path, Decoded* out) {
  spng_ctx* ctx = spng_ctx_new(0);
  if (!ctx) {
    KitError("cannot load picture '%s': out of memory", path);
    return false;
  }
  ChunkFilter filter;
  filter.file = file;
  const int error = spng_set_png_stream(ctx, FilteredRead, &filter);
  if (error) {
    DecodeError(path, error);
    spng_ctx_free(ctx);
    return false;
  }
  return DecodeWith(ctx, path, out);
}

}  // namespace

// Opened first, then checked: what the path names may change between a
// look and an open (a file swapped for a FIFO, whose open would block until
// a writer came). Opened without blocking, the descriptor itself is checked.
bool DecodePngFile(const char* path, Decoded* out) {
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    KitError("cannot load picture '%s': %s", path, std::strerror(errno));
    return false;
  }
  struct stat info;
  const char* refusal = nullptr;
  if (fstat(fd, &info) != 0) {
    refusal = std::strerror(errno);
  } else if (!S_ISREG(info.st_mode)) {
    refusal = "not a regular file";
  } else if (info.st_size == 0) {
    refusal = "the file is empty";
  }
  std::FILE* file = refusal ? nullptr : fdopen(fd, "rb");
  if (!file) {
    if (!refusal) refusal = std::strerror(errno);
    KitError("cannot load picture '%s': %s", path, refusal);
    close(fd);
    return false;
  }
  const bool decoded = HeaderAcceptable(file, path) && DecodeOpened(file, path, out);
  std::fclose(file);
  return decoded;
}

bool DecodePngMemory(const unsigned char* bytes, size_t size, const char* name, Decoded* out) {
  if (!PngHeaderAcceptable(bytes, size, name)) return false;
  spng_ctx* ctx = spng_ctx_new(0);
  if (!ctx) {
    KitError("cannot load picture '%s': out of memory", name);
    return false;
  }
  const int error = spng_set_png_buffer(ctx, bytes, size);
  if (error) {
    DecodeError(name, error);
    spng_ctx_free(ctx);
    return false;
  }
  return DecodeWith(ctx, name, out);
}

void FreeDecoded(Decoded& decoded) {
  std::free(decoded.pixels);
  decoded.pixels = nullptr;
}

bool HasTranslucency(const Decoded& decoded) {
  const size_t count = static_cast<size_t>(decoded.width) * static_cast<size_t>(decoded.height);
  const auto* pixel = reinterpret_cast<const unsigned char*>(decoded.pixels);
  for (size_t i = 0; i < count; ++i, pixel += 4) {
    if (pixel[3] != 0xFF) return true;
  }
  return false;
}
