// Pictures (see picture.h): LoadPicture reads a PNG file, checks its header
// as on every platform (core/pictures.h) and decodes it through WIC straight
// into 0xAARRGGBB words (32-bit BGRA, straight alpha), the texture's own
// layout. DrawPicture is the core's (core/pictures.h).
//
// The file is opened first and then checked (a regular file, not empty), so
// that what the path names cannot change between a look and an open. It is
// read whole and decoded from memory: the file's bytes and the decoded
// pixels are the two copies that exist while it loads. Of the bytes, only
// the chunks the picture is drawn from reach WIC (core/pictures.h).
#include "picture.h"

#include <wincodec.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/log.h"
#include "core/pictures.h"
#include "core/texture.h"
#include "kit.h"
#include "win32.h"

namespace {

struct Pictures {
  bool comStarted = false;  // this kit's CoInitializeEx, undone at the end
  IWICImagingFactory* factory = nullptr;
  bool noFactorySaid = false;
};

Pictures pictures;

template <typename T>
void Release(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

// The path as Windows names files: the programs' paths are bytes of the
// system's code page (code page 932 on a Japanese Windows).
bool WidePath(const char* path, wchar_t* wide, int size) {
  return MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path, -1, wide, size) > 0;
}

// The file's bytes, read whole; null, said, when it cannot be read or is
// not a PNG within the limits.
unsigned char* ReadPictureFile(const char* path, size_t* size) {
  wchar_t wide[MAX_PATH * 2];
  if (!WidePath(path, wide, MAX_PATH * 2)) {
    KitError("cannot load picture '%s': the path is not valid in the system's code page", path);
    return nullptr;
  }
  HANDLE file = CreateFileW(wide, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    KitError("cannot load picture '%s': %s", path, SystemMessage(GetLastError()));
    return nullptr;
  }
  const char* refusal = nullptr;
  BY_HANDLE_FILE_INFORMATION info{};
  LARGE_INTEGER length{};
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    refusal = "not a regular file";
  } else if (!GetFileSizeEx(file, &length)) {
    refusal = SystemMessage(GetLastError());
  } else if (length.QuadPart == 0) {
    refusal = "the file is empty";
  } else if (static_cast<unsigned long long>(length.QuadPart) > 0xFFFFFFFFull) {
    refusal = "the file is larger than 4 GiB";
  }
  if (refusal) {
    KitError("cannot load picture '%s': %s", path, refusal);
    CloseHandle(file);
    return nullptr;
  }
  // The header first: a file that is no PNG, or claims too large a picture,
  // is refused before the rest is read.
  unsigned char header[kPngHeaderBytes];
  DWORD got = 0;
  if (!::ReadFile(file, header, sizeof header, &got, nullptr)) {
    KitError("cannot load picture '%s': %s", path, SystemMessage(GetLastError()));
    CloseHandle(file);
    return nullptr;
  }
  if (!PngHeaderAcceptable(header, got, path)) {
    CloseHandle(file);
    return nullptr;
  }
  const size_t total = static_cast<size_t>(length.QuadPart);
  auto* bytes = static_cast<unsigned char*>(std::malloc(total));
  if (!bytes) {
    KitError("cannot load picture '%s': no memory for its %zu bytes", path, total);
    CloseHandle(file);
    return nullptr;
  }
  std::memcpy(bytes, header, got);
  size_t have = got;
  while (have < total) {
    DWORD read = 0;
    if (!::ReadFile(file, bytes + have, static_cast<DWORD>(std::min<size_t>(total - have, 1u << 30)),
                    &read, nullptr)) {
      KitError("cannot load picture '%s': %s", path, SystemMessage(GetLastError()));
      break;
    }
    if (read == 0) break;  // shorter than it was: decoded as far as it goes
    have += read;
  }
  CloseHandle(file);
  *size = have;
  return bytes;
}

void DecodeError(const char* path, HRESULT result) {
  KitError("cannot load picture '%s': WIC cannot decode it: %s", path,
           SystemMessage(static_cast<unsigned long>(result)));
}

// Decodes the PNG in memory into a texture. Null, said, on failure.
Texture* Decode(const char* path, unsigned char* bytes, size_t size, bool* translucent) {
  IWICStream* stream = nullptr;
  IWICBitmapDecoder* decoder = nullptr;
  IWICBitmapFrameDecode* frame = nullptr;
  IWICFormatConverter* converter = nullptr;
  Texture* texture = nullptr;
  UINT width = 0, height = 0;
  HRESULT result = pictures.factory->CreateStream(&stream);
  if (SUCCEEDED(result)) result = stream->InitializeFromMemory(bytes, static_cast<DWORD>(size));
  // PNG only, whatever the bytes would let WIC guess.
  if (SUCCEEDED(result)) {
    result = pictures.factory->CreateDecoder(GUID_ContainerFormatPng, nullptr, &decoder);
  }
  if (SUCCEEDED(result)) result = decoder->Initialize(stream, WICDecodeMetadataCacheOnDemand);
  if (SUCCEEDED(result)) result = decoder->GetFrame(0, &frame);
  if (SUCCEEDED(result)) result = frame->GetSize(&width, &height);
  if (SUCCEEDED(result)) result = pictures.factory->CreateFormatConverter(&converter);
  if (SUCCEEDED(result)) {
    result = converter->Initialize(frame, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone,
                                   nullptr, 0.0, WICBitmapPaletteTypeCustom);
  }
  if (FAILED(result)) {
    DecodeError(path, result);
  } else {
    const size_t count = size_t(width) * size_t(height);
    auto* pixels = static_cast<uint32_t*>(std::malloc(count * sizeof(uint32_t)));
    if (!pixels) {
      KitError("cannot load picture '%s': no memory for %u x %u pixels", path, width, height);
    } else if (FAILED(result = converter->CopyPixels(nullptr, width * 4,
                                                      static_cast<UINT>(count * 4),
                                                      reinterpret_cast<BYTE*>(pixels)))) {
      DecodeError(path, result);
      std::free(pixels);
    } else {
      *translucent = false;
      for (size_t i = 0; i < count && !*translucent; ++i) *translucent = (pixels[i] >> 24) != 0xFF;
      texture = MakeTexture(pixels, int(width), int(height), PixelLayout::Argb);
      if (!texture) {
        KitError("cannot load picture '%s': no memory for %u x %u pixels", path, width, height);
      }
    }
  }
  Release(converter);
  Release(frame);
  Release(decoder);
  Release(stream);
  return texture;
}

}  // namespace

bool PicturesStart() {
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  pictures.comStarted = SUCCEEDED(com);
  const HRESULT made = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                        IID_PPV_ARGS(&pictures.factory));
  if (FAILED(made)) {
    KitError("cannot start WIC, the system's picture decoder: %s; pictures will not load",
             SystemMessage(static_cast<unsigned long>(made)));
    pictures.factory = nullptr;
    return false;
  }
  return true;
}

void PicturesEnd() {
  PicturesRelease();
  Release(pictures.factory);
  if (pictures.comStarted) CoUninitialize();
  pictures = Pictures{};
}

int LoadPicture(const char* path, int storage) {
  (void)storage;  // one kind of storage here: the kit's memory
  if (PictureLoadRefused(path)) return -1;
  if (!pictures.factory) {
    KitError("cannot load picture '%s': WIC could not be started", path);
    return -1;
  }
  size_t size = 0;
  unsigned char* bytes = ReadPictureFile(path, &size);
  if (!bytes) return -1;
  // WIC is given only what the picture is drawn from, as libspng is on
  // Linux: the same pictures load, with the same pixels, on both.
  if (!PngKeepDrawnChunks(bytes, &size, path)) {
    std::free(bytes);
    return -1;
  }
  Picture picture;
  picture.texture = Decode(path, bytes, size, &picture.translucent);
  std::free(bytes);
  if (!picture.texture) return -1;
  return PictureAdd(std::move(picture));
}
