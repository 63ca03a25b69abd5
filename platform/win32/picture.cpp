// Pictures on Windows (see picture.h): the file opened and read for the
// core's checks, and WIC decoding the chunks the core hands on
// (core/backend.h, core/png.h) straight into 0xAARRGGBB words (32-bit
// BGRA, straight alpha), the texture's own layout.
//
// WIC reads from memory: the kept chunks are gathered first (the image
// data, compressed, and no chunk the picture is not drawn from), then
// decoded.
#include "win32/picture.h"

#include <wincodec.h>

#include <cstdio>
#include <cstdlib>

#include "core/backend.h"
#include "core/log.h"
#include "core/png.h"
#include "win32/win32.h"

namespace {

struct Pictures {
  bool comStarted = false;  // this kit's CoInitializeEx, undone at the end
  IWICImagingFactory* factory = nullptr;
};

Pictures pictures;

template <typename T>
void Release(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

// WIC's codes, in the words the core's checks and libspng use where they
// mean the same; the system's message otherwise.
const char* DecodeReason(HRESULT result) {
  struct Words {
    HRESULT code;
    const char* words;
  };
  static const Words kWords[] = {
      {WINCODEC_ERR_BADIMAGE, "the image data is damaged"},
      {WINCODEC_ERR_BADHEADER, "the PNG header is truncated or damaged"},
      {WINCODEC_ERR_BADSTREAMDATA, "the image data is damaged"},
      {WINCODEC_ERR_STREAMREAD, "the file ends too early (it is cut short)"},
      {WINCODEC_ERR_UNKNOWNIMAGEFORMAT, "WIC does not take it as a PNG picture"},
      {WINCODEC_ERR_FRAMEMISSING, "it holds no picture"},
      {E_OUTOFMEMORY, "no memory"},
  };
  for (const Words& w : kWords) {
    if (w.code == result) return w.words;
  }
  static char line[200];
  std::snprintf(line, sizeof line, "WIC cannot decode it: %s",
                SystemMessage(static_cast<unsigned long>(result)));
  return line;
}

// The path as Windows names files: the programs' paths are bytes of the
// system's code page (code page 932 on a Japanese Windows).
bool WidePath(const char* path, wchar_t* wide, int size) {
  return MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path, -1, wide, size) > 0;
}

// Decodes the kept chunks in memory. The frame's pixels are copied straight
// into the kit's block where WIC gives them as 32-bit BGRA already; a
// converter is put between only for other formats.
HRESULT Decode(const unsigned char* bytes, size_t size, DecodedPicture* out) {
  IWICStream* stream = nullptr;
  IWICBitmapDecoder* decoder = nullptr;
  IWICBitmapFrameDecode* frame = nullptr;
  IWICFormatConverter* converter = nullptr;
  UINT width = 0, height = 0;
  WICPixelFormatGUID format{};
  HRESULT result = pictures.factory->CreateStream(&stream);
  if (SUCCEEDED(result)) {
    result = stream->InitializeFromMemory(const_cast<BYTE*>(bytes), static_cast<DWORD>(size));
  }
  // PNG only, whatever the bytes would let WIC guess.
  if (SUCCEEDED(result)) {
    result = pictures.factory->CreateDecoder(GUID_ContainerFormatPng, nullptr, &decoder);
  }
  if (SUCCEEDED(result)) result = decoder->Initialize(stream, WICDecodeMetadataCacheOnDemand);
  if (SUCCEEDED(result)) result = decoder->GetFrame(0, &frame);
  if (SUCCEEDED(result)) result = frame->GetSize(&width, &height);
  if (SUCCEEDED(result)) result = frame->GetPixelFormat(&format);
  IWICBitmapSource* source = frame;
  if (SUCCEEDED(result) && !IsEqualGUID(format, GUID_WICPixelFormat32bppBGRA)) {
    result = pictures.factory->CreateFormatConverter(&converter);
    if (SUCCEEDED(result)) {
      result = converter->Initialize(frame, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone,
                                     nullptr, 0.0, WICBitmapPaletteTypeCustom);
    }
    source = converter;
  }
  if (SUCCEEDED(result)) {
    const size_t count = size_t(width) * size_t(height);
    out->pixels = static_cast<uint32_t*>(std::malloc(count * sizeof(uint32_t)));
    if (!out->pixels) {
      result = E_OUTOFMEMORY;
    } else {
      out->width = int(width);
      out->height = int(height);
      out->rgbaBytes = false;
      result = source->CopyPixels(nullptr, width * 4, static_cast<UINT>(count * 4),
                                  reinterpret_cast<BYTE*>(out->pixels));
    }
  }
  Release(converter);
  Release(frame);
  Release(decoder);
  Release(stream);
  return result;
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
  Release(pictures.factory);
  if (pictures.comStarted) CoUninitialize();
  pictures = Pictures{};
}

// Opened first, then checked by the handle: what the path names cannot
// change between a look and an open.
const char* BackendOpenPicture(const char* path, PictureFile* file) {
  wchar_t wide[MAX_PATH * 2];
  if (!WidePath(path, wide, MAX_PATH * 2)) return "the path is not valid in the system's code page";
  HANDLE handle = CreateFileW(wide, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return SystemMessage(GetLastError());
  const char* refusal = nullptr;
  BY_HANDLE_FILE_INFORMATION info{};
  LARGE_INTEGER length{};
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    refusal = "not a regular file";
  } else if (!GetFileSizeEx(handle, &length)) {
    refusal = SystemMessage(GetLastError());
  }
  if (refusal) {
    CloseHandle(handle);
    return refusal;
  }
  file->handle = handle;
  file->size = uint64_t(length.QuadPart);
  return nullptr;
}

long BackendReadPicture(PictureFile& file, void* to, size_t count) {
  DWORD read = 0;
  const DWORD want = static_cast<DWORD>(count < (1u << 30) ? count : (1u << 30));
  if (!::ReadFile(file.handle, to, want, &read, nullptr)) return -1;
  return long(read);
}

bool BackendSkipPicture(PictureFile& file, uint64_t count) {
  LARGE_INTEGER move;
  move.QuadPart = static_cast<LONGLONG>(count);
  return SetFilePointerEx(file.handle, move, nullptr, FILE_CURRENT) != 0;
}

void BackendClosePicture(PictureFile& file) {
  CloseHandle(file.handle);
  file = PictureFile{};
}

const char* BackendDecodePicture(PngStream& stream, DecodedPicture* out) {
  if (!pictures.factory) return "WIC could not be started";
  size_t size = 0;
  unsigned char* bytes = PngStreamReadAll(stream, &size);
  if (!bytes) return stream.reason;
  const HRESULT result = Decode(bytes, size, out);
  std::free(bytes);
  if (SUCCEEDED(result)) return nullptr;
  std::free(out->pixels);
  out->pixels = nullptr;
  return DecodeReason(result);
}
