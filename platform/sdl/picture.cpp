// Pictures: LoadPicture decodes a PNG file once into a texture; DrawPicture
// records it under the current blend mode. The handle table and the header
// checks are the core's (core/pictures.h).
#include <SDL.h>

#include <utility>

#include "core/config.h"
#include "core/frame.h"
#include "core/log.h"
#include "core/pictures.h"
#include "kit.h"
#include "picture.h"
#include "png.h"
#include "texture.h"

namespace {

// An opaque picture on a GPU goes into a texture without an alpha channel:
// SDL's software renderer (the accelerated path's fallback) then copies it
// unblended row by row, where a texture with alpha would have its alpha
// masked off pixel by pixel on every draw. The compositor reads alpha only
// where a blend asks for it.
PixelLayout LayoutFor(Decoded& decoded, bool translucent) {
  if (translucent || !TexturesOnGpu()) return PixelLayout::Rgba;
  ToRgb(decoded);
  return PixelLayout::Rgb;
}

// The colours of a translucent picture without their alpha, for a GPU
// renderer that cannot ignore a texture's alpha when it blends: decoded
// again from the file at the first draw that needs it, as the programs
// never do. A failure is said once; the picture is then drawn with its alpha.
void MakeOpaqueVariant(Picture& picture) {
  picture.opaqueTried = true;
  Decoded decoded;
  if (!DecodePngFile(picture.path.c_str(), &decoded)) return;  // said its line
  if (decoded.width != picture.texture->width || decoded.height != picture.texture->height) {
    KitError("cannot draw picture '%s' without its alpha: the file changed since it was loaded",
             picture.path.c_str());
    FreeDecoded(decoded);
    return;
  }
  ToRgb(decoded);
  picture.opaque = MakeTexture(decoded.pixels, decoded.width, decoded.height, PixelLayout::Rgb);
  if (!picture.opaque) {
    KitError("cannot draw picture '%s' without its alpha: no texture of %d x %d: %s",
             picture.path.c_str(), decoded.width, decoded.height, SDL_GetError());
  }
}

}  // namespace

int LoadPicture(const char* path, int storage) {
  (void)storage;  // one kind of storage here: a texture
  if (KitRefuse("LoadPicture", path ? path : "")) return -1;
  if (!path || !*path) {
    KitError("cannot load picture: no path given");
    return -1;
  }
  // At most two copies of the pixels at any moment: the decoded ones and the
  // texture being filled; one once loaded (the decoded block becomes the
  // compositor's texture, or is freed once uploaded).
  Decoded decoded;
  if (!DecodePngFile(path, &decoded)) return -1;
  Picture picture;
  picture.path = path;
  picture.translucent = decoded.mayBeTranslucent && HasTranslucency(decoded);
  const int width = decoded.width, height = decoded.height;
  const PixelLayout layout = LayoutFor(decoded, picture.translucent);
  picture.texture = MakeTexture(decoded.pixels, width, height, layout);
  if (!picture.texture) {
    KitError("cannot load picture '%s': no texture of %d x %d: %s", path, width, height,
             SDL_GetError());
    return -1;
  }
  return PictureAdd(std::move(picture));
}

int DrawPicture(int x, int y, int handle, int transparent) {
  if (KitRefuse("DrawPicture")) return -1;
  Picture* picture = PictureForDraw(handle, "DrawPicture");
  if (!picture) return -1;
  if (TexturesOnGpu() && !picture->opaqueTried && PictureDrawIgnoresAlpha(*picture, transparent)) {
    MakeOpaqueVariant(*picture);
  }
  FrameRecord(PictureOp(*picture, x, y, transparent));
  return 0;
}

void PicturesEnd() {
  for (int handle = 0; handle < PictureCount(); ++handle) {
    Picture& picture = PictureAt(handle);
    ReleaseTexture(picture.texture);
    ReleaseTexture(picture.opaque);
  }
  PicturesClear();
}
