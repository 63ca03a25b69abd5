// Pictures in the browser: the file fetched beside the page and read as
// it arrives, through the core's checks and reads (core/png.h), and
// libspng, built to wasm, decoding the chunks the core hands on, as on
// Linux: the same decoder, the same limits, the same words for the same
// file.
//
// The body is read through a stream reader (fetch.h): the chunks the
// picture is not drawn from are dropped as they arrive, never held, so a
// text chunk of a gigabyte costs no memory, and one claiming more than a
// chunk may hold is refused at its header. Where the server tells no
// length for the body (a content encoding, whose length is not the
// file's), the file is fetched whole and read from memory by the core's
// own reader.
//
// The decoder is not suspended (platform/web/CMakeLists.txt): the kept chunks
// are read from the network first, and handed to it from memory by the
// core's stream, as it would have handed them from the file.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/backend.h"
#include "core/png.h"
#include "spng/decode.h"
#include "web/fetch.h"

namespace {

// A picture being fetched.
struct WebPicture {
  WebStream stream;                // read as it arrives; or
  unsigned char* bytes = nullptr;  // fetched whole (no length told),
  PngMemory memory;                // read by the core's memory reader
  PngSource source;
};

}  // namespace

const char* BackendOpenPicture(const char* path, PictureFile* file) {
  auto* picture = new (std::nothrow) WebPicture;
  if (!picture) return "no memory";
  if (const char* failed = WebStreamOpen(path, &picture->stream)) {
    delete picture;
    return failed;
  }
  file->handle = picture;
  if (picture->stream.sized) {
    file->size = picture->stream.size;
    return nullptr;
  }
  size_t size = 0;
  const char* failed = WebStreamReadAll(picture->stream, &picture->bytes, &size);
  WebStreamClose(picture->stream);
  if (failed) {
    delete picture;
    file->handle = nullptr;
    return failed;
  }
  picture->memory = PngMemory{picture->bytes, size, 0};
  picture->source = PngMemorySource(picture->memory);
  file->size = size;
  return nullptr;
}

long BackendReadPicture(PictureFile& file, void* to, size_t count) {
  auto* picture = static_cast<WebPicture*>(file.handle);
  if (picture->bytes) return picture->source.read(picture->source.user, to, count);
  const long got = WebStreamRead(picture->stream, to, count);
  if (got < 0) file.failure = picture->stream.failed;
  return got;
}

bool BackendSkipPicture(PictureFile& file, uint64_t count) {
  auto* picture = static_cast<WebPicture*>(file.handle);
  if (picture->bytes) return picture->source.skip(picture->source.user, count);
  if (WebStreamSkip(picture->stream, count)) return true;
  file.failure = picture->stream.failed;
  return false;
}

void BackendClosePicture(PictureFile& file) {
  auto* picture = static_cast<WebPicture*>(file.handle);
  WebStreamClose(picture->stream);
  std::free(picture->bytes);
  delete picture;
  file = PictureFile{};
}

// The chunks the stream keeps, read first (up to the end, or to the fault
// the file is refused at), then handed to the decoder from memory: it reads
// what it would have read from the file, and meets the fault where it
// would have (core/png.h).
const char* BackendDecodePicture(PngStream& stream, DecodedPicture* out) {
  if (!PngStreamReadAhead(stream)) return stream.reason;
  return SpngDecode(stream, out);
}
