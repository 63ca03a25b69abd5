// Pictures in the browser: the file fetched beside the page for the core's
// checks and reads (core/backend.h), and libspng, built to wasm, decoding
// the chunks the core hands on, as on Linux: the same decoder, the same
// limits, the same words for the same file.
//
// A fetch gives the file whole, so its bytes are held while it loads; the
// pixels are held as on the desktop (one copy, decoded in place).
#include <spng.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/backend.h"
#include "core/png.h"
#include "fetch.h"

namespace {

// What libspng may keep of the chunks it is given besides the image data:
// only tRNS reaches it among the ancillary ones (core/png.h).
constexpr size_t kMaxChunkCacheBytes = size_t{8} << 20;

// A fetched file and the reading position in it.
struct FetchedFile {
  unsigned char* bytes = nullptr;
  size_t size = 0;
  size_t at = 0;
};

int StreamRead(spng_ctx* ctx, void* user, void* destination, size_t length) {
  (void)ctx;
  const long got = PngStreamRead(*static_cast<PngStream*>(user), destination, length);
  if (got < 0) return SPNG_IO_ERROR;
  if (size_t(got) < length) return SPNG_IO_EOF;
  return 0;
}

// libspng's reason in the Linux kit's words.
const char* Reason(int error) {
  static char line[160];
  if (error == SPNG_ECHUNK_LIMITS) {
    std::snprintf(line, sizeof line, "%s (at most %zu MiB of chunks besides the image data)",
                  spng_strerror(error), kMaxChunkCacheBytes >> 20);
    return line;
  }
  if (error == SPNG_EOF || error == SPNG_IO_EOF) return "the file ends too early (it is cut short)";
  return spng_strerror(error);
}

int Decode(spng_ctx* ctx, PngStream& stream, DecodedPicture* out) {
  int error = spng_set_png_stream(ctx, StreamRead, &stream);
  if (!error) error = spng_set_image_limits(ctx, kMaxPictureSide, kMaxPictureSide);
  if (!error) error = spng_set_chunk_limits(ctx, kMaxChunkCacheBytes, kMaxChunkCacheBytes);
  // The checksums are the core's: a chunk that reaches libspng was checked.
  if (!error) error = spng_set_crc_action(ctx, SPNG_CRC_USE, SPNG_CRC_USE);
  spng_ihdr ihdr{};
  if (!error) error = spng_get_ihdr(ctx, &ihdr);
  size_t size = 0;
  if (!error) error = spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size);
  if (error) return error;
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

const char* BackendOpenPicture(const char* path, PictureFile* file) {
  auto* fetched = new (std::nothrow) FetchedFile;
  if (!fetched) return "no memory";
  if (const char* failed = WebFetch(path, &fetched->bytes, &fetched->size)) {
    delete fetched;
    return failed;
  }
  file->handle = fetched;
  file->size = fetched->size;
  return nullptr;
}

long BackendReadPicture(PictureFile& file, void* to, size_t count) {
  auto* fetched = static_cast<FetchedFile*>(file.handle);
  const size_t left = fetched->size - fetched->at;
  const size_t n = count < left ? count : left;
  std::memcpy(to, fetched->bytes + fetched->at, n);
  fetched->at += n;
  return long(n);
}

bool BackendSkipPicture(PictureFile& file, uint64_t count) {
  auto* fetched = static_cast<FetchedFile*>(file.handle);
  // As lseek: a position past the end is allowed; reads there find nothing.
  fetched->at = count > fetched->size - fetched->at ? fetched->size : fetched->at + size_t(count);
  return true;
}

void BackendClosePicture(PictureFile& file) {
  auto* fetched = static_cast<FetchedFile*>(file.handle);
  std::free(fetched->bytes);
  delete fetched;
  file = PictureFile{};
}

const char* BackendDecodePicture(PngStream& stream, DecodedPicture* out) {
  spng_ctx* ctx = spng_ctx_new(0);
  if (!ctx) return "no memory";
  const int error = Decode(ctx, stream, out);
  spng_ctx_free(ctx);
  return error ? Reason(error) : nullptr;
}
