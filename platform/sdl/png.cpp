// PNG decoding (see png.h).
#include "png.h"

#include <spng.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/log.h"
#include "core/pictures.h"

namespace {

// Chunks other than the image data (text, ICC profile, Exif...) are not
// used, but libspng keeps the ones it knows in memory, text inflated: they
// may take this much together, and a file that needs more fails. A 1 GiB
// text chunk otherwise cost 1.1 GB and 4 s. Chunks it does not know are
// skipped, whatever their size.
constexpr size_t kMaxChunkCacheBytes = size_t{8} << 20;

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
  const int error = spng_set_png_file(ctx, file);
  if (error) {
    DecodeError(path, error);
    spng_ctx_free(ctx);
    return false;
  }
  return DecodeWith(ctx, path, out);
}

}  // namespace

bool DecodePngFile(const char* path, Decoded* out) {
  struct stat info;
  if (stat(path, &info) != 0) {
    KitError("cannot load picture '%s': %s", path, std::strerror(errno));
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    KitError("cannot load picture '%s': not a regular file", path);
    return false;
  }
  if (info.st_size == 0) {
    KitError("cannot load picture '%s': the file is empty", path);
    return false;
  }
  std::FILE* file = std::fopen(path, "rb");
  if (!file) {
    KitError("cannot load picture '%s': %s", path, std::strerror(errno));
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
