// The system's code page 932 converter (see system_cp932.h).
#include "system_cp932.h"

#ifdef _WIN32
#include <windows.h>
#elif defined(__EMSCRIPTEN__)
#include <emscripten.h>
#else
#include <iconv.h>
#endif

#include <cstddef>

namespace {

#ifdef _WIN32

constexpr UINT kCp932 = 932;

// From one code page to another through UTF-16; the empty text is itself.
bool Convert(UINT from, UINT to, const std::string& in, std::string* out) {
  out->clear();
  if (in.empty()) return true;
  const int size = static_cast<int>(in.size());
  const int wide = MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, in.data(), size, nullptr, 0);
  if (wide <= 0) return false;
  std::wstring utf16(static_cast<std::size_t>(wide), L'\0');
  MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, in.data(), size, utf16.data(), wide);
  BOOL lossy = FALSE;
  BOOL* lossyFlag = to == CP_UTF8 ? nullptr : &lossy;  // UTF-8 takes no such flag
  const int length =
      WideCharToMultiByte(to, 0, utf16.data(), wide, nullptr, 0, nullptr, lossyFlag);
  if (length <= 0 || lossy) return false;
  out->assign(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(to, 0, utf16.data(), wide, out->data(), length, nullptr, nullptr);
  return true;
}

#elif defined(__EMSCRIPTEN__)

// Under node (the web build's tests): the JavaScript engine's Shift_JIS
// decoder, which reads code page 932 as Windows does (WHATWG's Shift_JIS
// is Windows-31J); a text is encoded by finding each character among the
// decoder's readings of every code, the first code that reads as it.
// The length written, -1 when the input does not convert.
EM_JS(int, JsCp932ToUtf8, (const char* from, int size, char* out, int room), {
  try {
    const decoder = new TextDecoder("shift_jis", {fatal: true});
    const text = decoder.decode(HEAPU8.slice(from, from + size));
    if (lengthBytesUTF8(text) + 1 > room) return -1;
    return stringToUTF8(text, out, room);
  } catch (e) {
    return -1;
  }
});
EM_JS(int, JsUtf8ToCp932, (const char* from, char* out, int room), {
  if (!Module.cp932Codes) {
    const codes = new Map();
    const decoder = new TextDecoder("shift_jis", {fatal: true});
    const read = (bytes) => {
      try {
        const c = decoder.decode(new Uint8Array(bytes));
        if (!codes.has(c)) codes.set(c, bytes);
      } catch (e) {
      }
    };
    for (let b = 0; b < 0x100; ++b) read([b]);
    for (let lead = 0x81; lead <= 0xFC; ++lead) {
      for (let trail = 0x40; trail <= 0xFC; ++trail) read([lead, trail]);
    }
    Module.cp932Codes = codes;
  }
  let at = 0;
  for (const c of UTF8ToString(from)) {
    const code = Module.cp932Codes.get(c);
    if (!code || at + code.length >= room) return -1;
    for (const b of code) HEAPU8[out + at++] = b;
  }
  return at;
});

bool Convert(bool toUtf8, const std::string& in, std::string* out) {
  out->clear();
  std::string buffer(in.size() * 4 + 4, '\0');
  const int length =
      toUtf8 ? JsCp932ToUtf8(in.data(), static_cast<int>(in.size()), buffer.data(),
                             static_cast<int>(buffer.size()))
             : JsUtf8ToCp932(in.c_str(), buffer.data(), static_cast<int>(buffer.size()));
  if (length < 0) return false;
  buffer.resize(static_cast<std::size_t>(length));
  *out = buffer;
  return true;
}

#else

bool Convert(const char* from, const char* to, const std::string& in, std::string* out) {
  out->clear();
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string buffer(in.size() * 4 + 4, '\0');
  char* inPtr = const_cast<char*>(in.data());
  std::size_t inLeft = in.size();
  char* outPtr = buffer.data();
  std::size_t outLeft = buffer.size();
  const std::size_t result = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  if (result == static_cast<std::size_t>(-1) || inLeft != 0) return false;
  buffer.resize(buffer.size() - outLeft);
  *out = buffer;
  return true;
}

#endif

}  // namespace

bool SystemCp932ToUtf8(const std::string& bytes, std::string* text) {
#ifdef _WIN32
  return Convert(kCp932, CP_UTF8, bytes, text);
#elif defined(__EMSCRIPTEN__)
  return Convert(true, bytes, text);
#else
  return Convert("CP932", "UTF-8", bytes, text);
#endif
}

bool SystemUtf8ToCp932(const std::string& text, std::string* bytes) {
#ifdef _WIN32
  return Convert(CP_UTF8, kCp932, text, bytes);
#elif defined(__EMSCRIPTEN__)
  return Convert(false, text, bytes);
#else
  return Convert("UTF-8", "CP932", text, bytes);
#endif
}
