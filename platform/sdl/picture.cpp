// Pictures: LoadPicture decodes a PNG file once into a texture; DrawPicture
// records it under the current blend mode. The handle table and the header
// checks are the core's (core/pictures.h).
#include "picture.h"

#include <utility>

#include "core/config.h"
#include "core/frame.h"
#include "core/log.h"
#include "core/pictures.h"
#include "core/texture.h"
#include "kit.h"
#include "png.h"

int LoadPicture(const char* path, int storage) {
  (void)storage;  // one kind of storage here: the kit's memory
  if (KitRefuse("LoadPicture", path ? path : "")) return -1;
  if (!path || !*path) {
    KitError("cannot load picture: no path given");
    return -1;
  }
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

int DrawPicture(int x, int y, int handle, int transparent) {
  if (KitRefuse("DrawPicture")) return -1;
  const Picture* picture = PictureForDraw(handle, "DrawPicture");
  if (!picture) return -1;
  FrameRecord(PictureOp(*picture, x, y, transparent));
  return 0;
}

void PicturesEnd() {
  for (int handle = 0; handle < PictureCount(); ++handle) ReleaseTexture(PictureAt(handle).texture);
  PicturesClear();
}
