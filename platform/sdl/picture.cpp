// Pictures: decoded once (libspng) into textures, addressed by small integer
// handles.
#include <SDL.h>
#include <spng.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "internal.h"
#include "kit.h"

namespace {

// Limits checked from the header, before anything is decoded: a 1 MB file
// can declare a picture of gigabytes. A side of up to 16384 pixels is
// accepted, and an area of up to 12288 x 12288 pixels (576 MiB decoded).
constexpr uint32_t kMaxPictureSide = 16384;
constexpr uint64_t kMaxPicturePixels = uint64_t{12288} * 12288;

// Chunks other than the image data (text, ICC profile, Exif...) are not
// used, but libspng keeps the ones it knows in memory, text inflated: they
// may take this much together, and a file that needs more fails. A 1 GiB
// text chunk otherwise cost 1.1 GB and 4 s. Chunks it does not know are
// skipped, whatever their size.
constexpr size_t kMaxChunkCacheBytes = size_t{8} << 20;

// Translucent pictures of up to this many pixels get a second texture for
// draws at part opacity on the software renderer (see Picture::faded); a
// larger one switches its one texture between the two, which costs a blit
// plan (a few small allocations) against the blit of a large picture.
constexpr int64_t kMaxFadedCopyPixels = int64_t{1024} * 1024;

struct Picture {
  // The picture's pixels: RGB888 (no alpha) when every pixel is opaque, else
  // RGBA bytes (ABGR8888 here), blended with their own alpha.
  SDL_Texture* texture = nullptr;
  // Translucent pictures on the software renderer: the same pixels again,
  // for draws at part opacity. Each texture then keeps one opacity kind from
  // draw to draw; the software renderer re-plans a texture's blit,
  // allocating, whenever it switches between full and part opacity (as the
  // two boxes of a panel would). Small pictures only.
  SDL_Texture* faded = nullptr;
  // Translucent pictures drawn without their alpha at part opacity: the
  // colours with alpha ignored. Decoded again from the file at the first such
  // draw, as the programs never ask for it; `opaqueTried` keeps a failure
  // from being retried (and reported) on every frame.
  SDL_Texture* opaque = nullptr;
  bool opaqueTried = false;
  bool translucent = false;
  int width = 0;
  int height = 0;
  std::string path;
};

struct Pictures {
  std::vector<Picture> table;  // the handle is the index
  bool badDrawReported = false;
};

Pictures pictures;

bool ValidHandle(int handle) {
  return handle >= 0 && static_cast<size_t>(handle) < pictures.table.size() &&
         pictures.table[static_cast<size_t>(handle)].texture;
}

uint32_t BigEndian32(const unsigned char* b) {
  return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
}

// Checks that the file is a PNG and its declared size. Returns false (and
// says why) otherwise. Only PNG is decoded: other formats went to decoders
// without a size check of ours: a 54-byte BMP header claiming 30000 x 30000
// pixels took 3.5 GB and 8 s, and "succeeded".
bool HeaderAcceptable(std::FILE* file, const char* path) {
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  unsigned char header[24];
  const size_t got = std::fread(header, 1, sizeof header, file);
  if (std::ferror(file)) {
    KitError("cannot load picture '%s': %s", path, std::strerror(errno));
    return false;
  }
  std::rewind(file);
  if (got < sizeof kSignature || std::memcmp(header, kSignature, sizeof kSignature) != 0) {
    KitError("cannot load picture '%s': not a PNG file", path);
    return false;
  }
  if (got < sizeof header || std::memcmp(header + 12, "IHDR", 4) != 0) {
    KitError("cannot load picture '%s': the PNG header is truncated or damaged", path);
    return false;
  }
  const uint32_t width = BigEndian32(header + 16);
  const uint32_t height = BigEndian32(header + 20);
  if (width == 0 || height == 0 || width > kMaxPictureSide || height > kMaxPictureSide) {
    KitError("cannot load picture '%s': its header claims %u x %u pixels (at most %u a side)",
             path, width, height, kMaxPictureSide);
    return false;
  }
  if (uint64_t{width} * height > kMaxPicturePixels) {
    KitError("cannot load picture '%s': its header claims %u x %u pixels, %llu in all "
             "(at most %llu)",
             path, width, height, static_cast<unsigned long long>(uint64_t{width} * height),
             static_cast<unsigned long long>(kMaxPicturePixels));
    return false;
  }
  return true;
}

// A decoded picture: 4 bytes a pixel, R G B A in memory order, rows packed.
struct Decoded {
  unsigned char* pixels = nullptr;  // malloc'd
  int width = 0;
  int height = 0;
  bool mayBeTranslucent = true;  // false when the file can hold no transparency
};

void FreeDecoded(Decoded& decoded) {
  std::free(decoded.pixels);
  decoded.pixels = nullptr;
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

bool DecodeOpened(std::FILE* file, const char* path, Decoded* out) {
  spng_ctx* ctx = spng_ctx_new(0);
  if (!ctx) {
    KitError("cannot load picture '%s': out of memory", path);
    return false;
  }
  int error = spng_set_png_file(ctx, file);
  if (!error) error = spng_set_image_limits(ctx, kMaxPictureSide, kMaxPictureSide);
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
  unsigned char* pixels = static_cast<unsigned char*>(std::malloc(size));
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
  out->mayBeTranslucent =
      keyed || ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA ||
      ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  return true;
}

// Reads and decodes the file. Says its one line and returns false on failure.
bool Decode(const char* path, Decoded* out) {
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

bool HasTranslucency(const Decoded& decoded) {
  const size_t count = static_cast<size_t>(decoded.width) * static_cast<size_t>(decoded.height);
  const unsigned char* pixel = decoded.pixels;
  for (size_t i = 0; i < count; ++i, pixel += 4) {
    if (pixel[3] != 0xFF) return true;
  }
  return false;
}

// Rewrites the RGBA bytes in place as RGB888 (0x00RRGGBB words): the same
// size, so no second copy is needed.
void ToRgb888(Decoded& decoded) {
  const size_t count = static_cast<size_t>(decoded.width) * static_cast<size_t>(decoded.height);
  unsigned char* pixel = decoded.pixels;
  for (size_t i = 0; i < count; ++i, pixel += 4) {
    const uint32_t word = (uint32_t{pixel[0]} << 16) | (uint32_t{pixel[1]} << 8) | pixel[2];
    std::memcpy(pixel, &word, sizeof word);
  }
}

void DestroyTextures(Picture& picture) {
  for (SDL_Texture** texture : {&picture.texture, &picture.opaque, &picture.faded}) {
    if (*texture) SDL_DestroyTexture(*texture);
    *texture = nullptr;
  }
}

// SDL's OpenGL renderers create and fill a texture without asking OpenGL
// whether that worked (SDL checks only in a debug context): a texture the
// driver could not allocate (GL_OUT_OF_MEMORY) came back as a texture that
// draws nothing. Asks OpenGL here. Returns true, with SDL's error set, when
// the last texture calls failed; `drain` clears errors left over before them.
using GlGetErrorFn = unsigned (*)();

GlGetErrorFn GlGetError() {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(ScreenRenderer(), &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0) {
    return nullptr;
  }
  return reinterpret_cast<GlGetErrorFn>(SDL_GL_GetProcAddress("glGetError"));
}

bool GlFailed(GlGetErrorFn getError, bool drain) {
  if (!getError) return false;
  constexpr unsigned kNoError = 0, kOutOfMemory = 0x0505;
  unsigned first = kNoError;
  for (int i = 0; i < 16; ++i) {  // a lost context may report for ever
    const unsigned error = getError();
    if (error == kNoError) break;
    if (first == kNoError) first = error;
  }
  if (drain || first == kNoError) return false;
  if (first == kOutOfMemory) {
    SDL_SetError("the graphics driver is out of memory (GL_OUT_OF_MEMORY)");
  } else {
    SDL_SetError("the graphics driver reported OpenGL error 0x%04X", first);
  }
  return true;
}

// A static texture of the picture's size holding `pixels` (in `format`,
// rows packed); null, with SDL's error set, when it could not be made.
SDL_Texture* UploadedTexture(Uint32 format, const Decoded& decoded) {
  const GlGetErrorFn getError = GlGetError();
  GlFailed(getError, true);
  SDL_Texture* texture = SDL_CreateTexture(ScreenRenderer(), format, SDL_TEXTUREACCESS_STATIC,
                                           decoded.width, decoded.height);
  if (!texture) return nullptr;
  if (SDL_UpdateTexture(texture, nullptr, decoded.pixels, decoded.width * 4) != 0 ||
      GlFailed(getError, false)) {
    SDL_DestroyTexture(texture);
    return nullptr;
  }
  return texture;
}

bool SoftwareRenderer() {
  SDL_RendererInfo info;
  return SDL_GetRendererInfo(ScreenRenderer(), &info) == 0 && std::strcmp(info.name, "software") == 0;
}

// Makes `picture.opaque`, decoding the file again; says one line on failure.
void MakeOpaqueVariant(Picture& picture) {
  picture.opaqueTried = true;
  Decoded decoded;
  if (!Decode(picture.path.c_str(), &decoded)) return;  // said its line
  if (decoded.width != picture.width || decoded.height != picture.height) {
    KitError("cannot draw picture '%s' without its alpha: the file changed since it was loaded",
             picture.path.c_str());
  } else {
    ToRgb888(decoded);
    picture.opaque = UploadedTexture(SDL_PIXELFORMAT_RGB888, decoded);
    if (!picture.opaque) {
      KitError("cannot draw picture '%s' without its alpha: no texture of %d x %d: %s",
               picture.path.c_str(), picture.width, picture.height, SDL_GetError());
    }
  }
  FreeDecoded(decoded);
}

// The texture and blend that show the picture as asked. `transparent`
// honours the picture's alpha; part opacity blends at the blend parameter.
// Each texture keeps one opacity kind (see Picture::faded).
DrawOp Resolve(Picture& picture, int x, int y, int transparent, BlendState blend) {
  const bool partOpacity = blend.mode == kBlendAlpha && blend.alpha < 255;
  DrawOp op;
  op.texture = picture.texture;
  op.blend = SDL_BLENDMODE_BLEND;
  if (transparent) {
    if (partOpacity && picture.faded) op.texture = picture.faded;
  } else {
    // Drawing without the alpha at part opacity needs the colours alone: a
    // second texture, for translucent pictures only (an opaque one has none
    // to ignore), made on first need. Should it fail, the picture is drawn
    // with its alpha.
    if (partOpacity && picture.translucent && !picture.opaqueTried) MakeOpaqueVariant(picture);
    if (partOpacity && picture.opaque) op.texture = picture.opaque;
    if (!partOpacity) op.blend = SDL_BLENDMODE_NONE;
  }
  op.alpha = static_cast<uint8_t>(blend.alpha);
  op.source = SDL_Rect{0, 0, picture.width, picture.height};
  op.target = SDL_Rect{x, y, picture.width, picture.height};
  return op;
}

}  // namespace

int LoadPicture(const char* path, int storage) {
  (void)storage;  // one kind of storage here: a texture
  if (!ScreenReady()) {
    KitError("cannot load picture '%s': the kit is not initialised", path ? path : "");
    return -1;
  }
  if (!path || !*path) {
    KitError("cannot load picture: no path given");
    return -1;
  }
  // At most two copies of the pixels at any moment: the decoded ones and the
  // texture being filled (the faded copy of a small picture aside); one once
  // loaded.
  Decoded decoded;
  if (!Decode(path, &decoded)) return -1;

  Picture picture;
  picture.path = path;
  picture.width = decoded.width;
  picture.height = decoded.height;
  picture.translucent = decoded.mayBeTranslucent && HasTranslucency(decoded);
  if (picture.translucent) {
    // RGBA bytes, as decoded: SDL's software renderer also blends this
    // format onto the window faster than ARGB8888 (about 60 against 72 us
    // for a 700 x 50 box).
    picture.texture = UploadedTexture(SDL_PIXELFORMAT_RGBA32, decoded);
    if (picture.texture && SoftwareRenderer() &&
        int64_t{picture.width} * picture.height <= kMaxFadedCopyPixels) {
      picture.faded = UploadedTexture(SDL_PIXELFORMAT_RGBA32, decoded);
      if (!picture.faded) DestroyTextures(picture);
    }
  } else {
    // An opaque picture goes into a texture without an alpha channel: the
    // software renderer then copies it unblended row by row, where a
    // texture with alpha would have its alpha masked off pixel by pixel on
    // every draw. Blended and faded draws give the same pixels either way.
    ToRgb888(decoded);
    picture.texture = UploadedTexture(SDL_PIXELFORMAT_RGB888, decoded);
  }
  FreeDecoded(decoded);
  if (!picture.texture) {
    KitError("cannot load picture '%s': no texture of %d x %d: %s", path, picture.width,
             picture.height, SDL_GetError());
    return -1;
  }
  pictures.table.push_back(std::move(picture));
  return static_cast<int>(pictures.table.size() - 1);
}

int DrawPicture(int x, int y, int handle, int transparent) {
  if (!ScreenReady()) {
    KitError("DrawPicture: the kit is not initialised");
    return -1;
  }
  if (!ValidHandle(handle)) {
    // A failed load has said its line already; an unknown handle is said once,
    // not on every frame.
    if (handle != -1 && !pictures.badDrawReported) {
      KitError("DrawPicture: no picture has handle %d (not reported again)", handle);
      pictures.badDrawReported = true;
    }
    return -1;
  }
  ScreenRecord(Resolve(pictures.table[size_t(handle)], x, y, transparent, ScreenBlend()));
  return 0;
}

void PicturesEnd() {
  for (Picture& picture : pictures.table) DestroyTextures(picture);
  pictures = Pictures{};
}
