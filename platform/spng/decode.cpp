// libspng decoding for the backends that use it (see decode.h).
#include "spng/decode.h"

#include <spng.h>

#include <cstdio>
#include <cstdlib>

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

const char* SpngDecode(PngStream& stream, DecodedPicture* out) {
  spng_ctx* ctx = spng_ctx_new(0);
  if (!ctx) return "no memory";
  const int error = Decode(ctx, stream, out);
  spng_ctx_free(ctx);
  return error ? Reason(error) : nullptr;
}
