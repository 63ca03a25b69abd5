// Pictures (see pictures.h).
#include "core/pictures.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/backend.h"
#include "core/blend.h"
#include "core/config.h"
#include "core/log.h"
#include "core/png.h"
#include "core/recorder.h"
#include "core/texture.h"
#include "kit.h"

namespace {

struct Picture {
  Texture* texture = nullptr;  // the pixels as loaded, alpha and all
  bool translucent = false;    // some pixel is not fully opaque
};

struct Pictures {
  std::vector<Picture> table;  // the handle is the index
  bool badHandleSaid = false;
};

// Lives as long as the process and is never destroyed: a library that ends
// the process with exit() (Xlib, on a lost display) then finds no
// half-destroyed table, and every picture's pixels stay reachable.
Pictures& pictures = *new Pictures;

long FileRead(void* user, void* to, size_t count) {
  return BackendReadPicture(*static_cast<PictureFile*>(user), to, count);
}
bool FileSkip(void* user, uint64_t count) {
  return BackendSkipPicture(*static_cast<PictureFile*>(user), count);
}

// Whether some pixel is not fully opaque; the alpha is the top byte of a
// word, or the fourth byte of R G B A.
bool HasTranslucency(const DecodedPicture& decoded) {
  const size_t count = size_t(decoded.width) * size_t(decoded.height);
  if (decoded.rgbaBytes) {
    const auto* pixel = reinterpret_cast<const unsigned char*>(decoded.pixels);
    for (size_t i = 0; i < count; ++i, pixel += 4) {
      if (pixel[3] != 0xFF) return true;
    }
    return false;
  }
  for (size_t i = 0; i < count; ++i) {
    if ((decoded.pixels[i] >> 24) != 0xFF) return true;
  }
  return false;
}

// Decodes the file through the checks of core/png.h; the texture, or null
// with the line said.
Texture* Decode(const char* path, PictureFile& file, bool* translucent) {
  const PngSource source{&file, file.size, FileRead, FileSkip};
  PngStream stream;
  DecodedPicture decoded;
  if (const char* failed = DecodePng(stream, source, path, &decoded, &file.failure)) {
    KitError("cannot load picture '%s': %s", path, failed);
    return nullptr;
  }
  *translucent = decoded.mayBeTranslucent && HasTranslucency(decoded);
  Texture* texture = MakeTexture(decoded.pixels, decoded.width, decoded.height,
                                 decoded.rgbaBytes ? PixelLayout::Rgba : PixelLayout::Argb);
  if (!texture) {
    KitError("cannot load picture '%s': no memory for %d x %d pixels", path, decoded.width,
             decoded.height);
  }
  return texture;
}

DrawOp PictureOp(const Picture& picture, int x, int y, int transparent) {
  DrawOp op;
  op.blend = PictureBlend(transparent, !picture.translucent);
  op.texture = picture.texture;
  op.opacity = static_cast<uint8_t>(CurrentBlend().alpha);
  op.target = Rect{x, y, op.texture->width, op.texture->height};
  return op;
}

}  // namespace

const char* DecodePng(PngStream& stream, const PngSource& source, const char* name,
                      DecodedPicture* out, const char* const* readFailure) {
  const char* failed = nullptr;
  if (PngStreamStart(stream, source, name)) {
    failed = BackendDecodePicture(stream, out);
    // A decoder that stopped before the end has not seen the last checksums.
    if (!failed && !PngStreamFinish(stream)) failed = stream.reason;
  }
  // The reasons in the order the file meets them. The decoder's, where it
  // stopped at a fault of its own before any read of its was refused (a
  // stream read ahead refuses a read only where it reaches the file's
  // fault, as the file would have). The stream's, where a read was refused:
  // the decoder saw only that its read failed; or where the rest, read
  // after the decoder, was. And where the read itself failed, the
  // platform's reason for that, where it has one.
  if (stream.failed) failed = readFailure && *readFailure ? *readFailure : stream.reason;
  PngStreamClose(stream);
  if (failed) {
    std::free(out->pixels);
    out->pixels = nullptr;
  }
  return failed;
}

// The file is opened first and then checked, by the descriptor: what the
// path names may change between a look and an open.
int LoadPicture(const char* path, int storage) {
  (void)storage;  // one kind of storage: the kit's memory
  if (KitRefuse("LoadPicture", path ? path : "")) return -1;
  if (!path || !*path) {
    KitError("cannot load picture: no path given");
    return -1;
  }
  PictureFile file;
  if (const char* refused = BackendOpenPicture(path, &file)) {
    KitError("cannot load picture '%s': %s", path, refused);
    return -1;
  }
  Picture picture;
  if (file.size == 0) {
    KitError("cannot load picture '%s': the file is empty", path);
  } else {
    picture.texture = Decode(path, file, &picture.translucent);
  }
  BackendClosePicture(file);
  if (!picture.texture) return -1;
  pictures.table.push_back(picture);
  return static_cast<int>(pictures.table.size() - 1);
}

int DrawPicture(int x, int y, int handle, int transparent) {
  if (KitRefuse("DrawPicture")) return -1;
  if (handle < 0 || static_cast<size_t>(handle) >= pictures.table.size() ||
      !pictures.table[static_cast<size_t>(handle)].texture) {
    // A failed load has said its line already; an unknown handle is said
    // once, not on every frame.
    if (handle != -1) {
      KitErrorOnce(pictures.badHandleSaid,
                   "DrawPicture: no picture has handle %d (not reported again)", handle);
    }
    return -1;
  }
  RecordOp(PictureOp(pictures.table[static_cast<size_t>(handle)], x, y, transparent));
  return 0;
}

void PicturesRelease() {
  for (Picture& picture : pictures.table) ReleaseTexture(picture.texture);
  pictures.table.clear();
  pictures.badHandleSaid = false;
}
