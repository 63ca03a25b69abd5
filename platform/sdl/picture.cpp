// LoadPicture: a PNG file decoded once, by libspng, into a texture. The
// handle table, the header checks and DrawPicture are the core's
// (core/pictures.h).
#include <utility>

#include "core/log.h"
#include "core/pictures.h"
#include "core/texture.h"
#include "kit.h"
#include "png.h"

int LoadPicture(const char* path, int storage) {
  (void)storage;  // one kind of storage here: the kit's memory
  if (PictureLoadRefused(path)) return -1;
  // One copy of the pixels at any moment: decoded in place into the block
  // that becomes the texture.
  Decoded decoded;
  if (!DecodePngFile(path, &decoded)) return -1;
  Picture picture;
  picture.translucent = decoded.mayBeTranslucent && HasTranslucency(decoded);
  const int width = decoded.width, height = decoded.height;
  picture.texture = MakeTexture(decoded.pixels, width, height, PixelLayout::Rgba);
  if (!picture.texture) {
    KitError("cannot load picture '%s': no memory for %d x %d pixels", path, width, height);
    return -1;
  }
  return PictureAdd(std::move(picture));
}
