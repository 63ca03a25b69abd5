// Pictures: loaded once into textures, addressed by small integer handles.
#include <SDL.h>
#include <SDL_image.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "internal.h"
#include "kit.h"

namespace {

// A picture wider or taller than this is refused from its header, before any
// decoding: a forged 30000 x 30000 header would otherwise cost gigabytes.
constexpr uint32_t kMaxPictureSide = 16384;

struct Picture {
  SDL_Texture* texture = nullptr;  // with the picture's own alpha (none when all opaque)
  SDL_Texture* opaque = nullptr;   // alpha forced to 255; only for pictures with translucency
  // Translucent pictures: the same pixels again, for draws at part opacity.
  // Each texture then keeps one opacity kind from draw to draw; the software
  // renderer re-plans a texture's blit, allocating, whenever it switches
  // between full and part opacity (as the two boxes of a panel would).
  SDL_Texture* faded = nullptr;
  int width = 0;
  int height = 0;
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
// says why) otherwise. Only PNG is decoded: the other formats SDL_image knows
// are decoded without a size check of ours: a 54-byte BMP header claiming
// 30000 x 30000 pixels took 3.5 GB and 8 s, and "succeeded".
bool HeaderAcceptable(SDL_RWops* file, const char* path) {
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  unsigned char header[24];
  const size_t got = SDL_RWread(file, header, 1, sizeof header);
  SDL_RWseek(file, 0, RW_SEEK_SET);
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
  return true;
}

// SDL_image's PNG reader ignores short reads: past the end of a damaged file
// libpng is handed whatever its buffer held before, and a chunk header read
// that way can come back for ever (a 104-byte file hung the start-up, filling
// stderr with libpng warnings). Through this wrapper every byte past the end
// reads as zero, which libpng rejects at once as an invalid chunk.
SDL_RWops* Wrapped(SDL_RWops* wrapper) {
  return static_cast<SDL_RWops*>(wrapper->hidden.unknown.data1);
}

size_t ReadZeroPastEnd(SDL_RWops* wrapper, void* buffer, size_t size, size_t count) {
  if (size == 0 || count == 0 || count > SIZE_MAX / size) return 0;
  const size_t wanted = size * count;
  const size_t got = SDL_RWread(Wrapped(wrapper), buffer, 1, wanted);
  if (got < wanted) std::memset(static_cast<char*>(buffer) + got, 0, wanted - got);
  return got / size;  // whole objects actually read, as SDL_RWread counts
}

Sint64 SizeOfWrapped(SDL_RWops* wrapper) {
  return SDL_RWsize(Wrapped(wrapper));
}

Sint64 SeekWrapped(SDL_RWops* wrapper, Sint64 offset, int whence) {
  return SDL_RWseek(Wrapped(wrapper), offset, whence);
}

size_t WriteNothing(SDL_RWops*, const void*, size_t, size_t) {
  return 0;
}

int CloseWrapped(SDL_RWops* wrapper) {
  const int closed = SDL_RWclose(Wrapped(wrapper));
  SDL_FreeRW(wrapper);
  return closed;
}

// Takes over `file`: closing the result closes it. Null (file closed) on failure.
SDL_RWops* ZeroPastEnd(SDL_RWops* file) {
  SDL_RWops* wrapper = SDL_AllocRW();
  if (!wrapper) {
    SDL_RWclose(file);
    return nullptr;
  }
  wrapper->size = SizeOfWrapped;
  wrapper->seek = SeekWrapped;
  wrapper->read = ReadZeroPastEnd;
  wrapper->write = WriteNothing;
  wrapper->close = CloseWrapped;
  wrapper->type = SDL_RWOPS_UNKNOWN;
  wrapper->hidden.unknown.data1 = file;
  return wrapper;
}

// Reads and decodes the file into 32 bits a pixel: XRGB (SDL's RGB888) when the
// file can hold no transparency (true colour without alpha or colour key), else
// ARGB with a colour key turned into alpha.
SDL_Surface* Decode(const char* path) {
  struct stat info;
  if (stat(path, &info) != 0) {
    KitError("cannot load picture '%s': %s", path, std::strerror(errno));
    return nullptr;
  }
  if (!S_ISREG(info.st_mode)) {
    KitError("cannot load picture '%s': not a regular file", path);
    return nullptr;
  }
  if (info.st_size == 0) {
    KitError("cannot load picture '%s': the file is empty", path);
    return nullptr;
  }
  SDL_RWops* file = SDL_RWFromFile(path, "rb");
  if (!file) {
    KitError("cannot load picture '%s': %s", path, SDL_GetError());
    return nullptr;
  }
  if (!HeaderAcceptable(file, path)) {
    SDL_RWclose(file);
    return nullptr;
  }
  SDL_RWops* padded = ZeroPastEnd(file);
  if (!padded) {
    KitError("cannot load picture '%s': %s", path, SDL_GetError());
    return nullptr;
  }
  StderrCapture capture = BeginStderrCapture();
  SDL_Surface* decoded = IMG_LoadTyped_RW(padded, 1, "PNG");
  char decoderSaid[256];
  EndStderrCapture(capture, decoderSaid, sizeof decoderSaid);
  if (!decoded) {
    if (decoderSaid[0]) {
      KitError("cannot load picture '%s': %s (%s)", path, IMG_GetError(), decoderSaid);
    } else {
      KitError("cannot load picture '%s': %s", path, IMG_GetError());
    }
    return nullptr;
  }
  const bool opaqueFormat = !SDL_ISPIXELFORMAT_INDEXED(decoded->format->format) &&
                           decoded->format->Amask == 0 && !SDL_HasColorKey(decoded);
  SDL_Surface* argb = SDL_ConvertSurfaceFormat(
      decoded, opaqueFormat ? SDL_PIXELFORMAT_RGB888 : SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(decoded);
  if (!argb) KitError("cannot load picture '%s': %s", path, SDL_GetError());
  return argb;
}

bool HasTranslucency(const SDL_Surface* argb) {
  for (int y = 0; y < argb->h; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const char*>(argb->pixels) +
                                                        static_cast<ptrdiff_t>(y) * argb->pitch);
    for (int x = 0; x < argb->w; ++x) {
      if ((row[x] >> 24) != 0xFF) return true;
    }
  }
  return false;
}

void MakeOpaque(SDL_Surface* argb) {
  for (int y = 0; y < argb->h; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<char*>(argb->pixels) +
                                            static_cast<ptrdiff_t>(y) * argb->pitch);
    for (int x = 0; x < argb->w; ++x) row[x] |= 0xFF000000u;
  }
}

void DestroyTextures(Picture& picture) {
  for (SDL_Texture** texture : {&picture.texture, &picture.opaque, &picture.faded}) {
    if (*texture) SDL_DestroyTexture(*texture);
    *texture = nullptr;
  }
}

// An opaque picture goes into a texture without an alpha channel: the
// software renderer then copies it unblended row by row, where a texture with
// alpha would have its alpha masked off pixel by pixel on every draw. Blended
// and faded draws give the same pixels either way, as every alpha is 255.
// `argb` is XRGB or ARGB (whose alpha byte the texture ignores).
SDL_Texture* OpaqueTexture(const SDL_Surface* argb) {
  SDL_Texture* texture = SDL_CreateTexture(ScreenRenderer(), SDL_PIXELFORMAT_RGB888,
                                           SDL_TEXTUREACCESS_STATIC, argb->w, argb->h);
  if (texture && SDL_UpdateTexture(texture, nullptr, argb->pixels, argb->pitch) != 0) {
    SDL_DestroyTexture(texture);
    texture = nullptr;
  }
  return texture;
}

// Translucent pictures are blended from ABGR8888, the byte order libpng
// gives RGBA files: SDL's software renderer blends that format onto the
// window faster than ARGB8888 (about 60 against 72 us for a 700 x 50 box).
SDL_Surface* BlendingCopy(SDL_Surface* argb) {
  return SDL_ConvertSurfaceFormat(argb, SDL_PIXELFORMAT_ABGR8888, 0);
}

// The texture and blend that show the picture as asked. `transparent`
// honours the picture's alpha; part opacity blends at the blend parameter.
// Each texture keeps one opacity kind (see Picture::faded).
DrawOp Resolve(const Picture& picture, int x, int y, int transparent, BlendState blend) {
  const bool partOpacity = blend.mode == kBlendAlpha && blend.alpha < 255;
  DrawOp op;
  op.texture = picture.texture;
  op.blend = SDL_BLENDMODE_BLEND;
  if (transparent) {
    if (partOpacity && picture.faded) op.texture = picture.faded;
  } else {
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
  SDL_Surface* argb = Decode(path);
  if (!argb) return -1;

  Picture picture;
  picture.width = argb->w;
  picture.height = argb->h;
  // Only an ARGB picture can have translucent pixels; an XRGB one needs no scan.
  const bool translucent = argb->format->Amask != 0 && HasTranslucency(argb);
  if (translucent) {
    if (SDL_Surface* abgr = BlendingCopy(argb)) {
      picture.texture = SDL_CreateTextureFromSurface(ScreenRenderer(), abgr);
      if (picture.texture) picture.faded = SDL_CreateTextureFromSurface(ScreenRenderer(), abgr);
      SDL_FreeSurface(abgr);
    }
    // Drawing with transparency 0 at part opacity needs the colours without
    // the picture's alpha: a second texture, for translucent pictures only.
    MakeOpaque(argb);
    if (picture.faded) picture.opaque = SDL_CreateTextureFromSurface(ScreenRenderer(), argb);
  } else {
    picture.texture = OpaqueTexture(argb);
  }
  SDL_FreeSurface(argb);
  if (!picture.texture || (translucent && !picture.opaque)) {
    KitError("cannot load picture '%s': no texture of %d x %d: %s", path, picture.width,
             picture.height, SDL_GetError());
    DestroyTextures(picture);
    return -1;
  }
  pictures.table.push_back(picture);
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
