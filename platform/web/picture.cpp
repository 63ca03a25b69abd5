// Pictures in the browser: the file fetched beside the page for the core's
// checks and reads (core/backend.h), and libspng, built to wasm, decoding
// the chunks the core hands on, as on Linux: the same decoder, the same
// limits, the same words for the same file.
//
// A fetch gives the file whole, so its bytes are held while it loads; the
// pixels are held as on the desktop (one copy, decoded in place).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/backend.h"
#include "core/png.h"
#include "fetch.h"
#include "spng/decode.h"

namespace {

// A fetched file and the reading position in it.
struct FetchedFile {
  unsigned char* bytes = nullptr;
  size_t size = 0;
  size_t at = 0;
};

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
  return SpngDecode(stream, out);
}
