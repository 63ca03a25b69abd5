// Text: the default font chosen and made with GDI, and texts rasterised
// into the mask the core colours and caches (core/backend.h).
//
// The default font is "ＭＳ ゴシック" (MS Gothic) where it is installed and
// draws what the kit's text needs (core/font_needs.h): printable ASCII and
// Japanese. Otherwise it is the first face, in the order Windows lists the
// Japanese faces (fixed pitch first), that draws all of it. It is drawn at
// the kit's size in pixels (the em height), weight 600, without
// anti-aliasing, so every glyph pixel is ink or nothing.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/backend.h"
#include "core/font_needs.h"
#include "core/log.h"
#include "win32/win32.h"

namespace {

constexpr wchar_t kPreferredFace[] = L"\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF";  // ＭＳ ゴシック
constexpr int kFontWeight = 600;

struct Text {
  HDC dc = nullptr;  // a memory DC the texts are drawn in
  HFONT font = nullptr;     // the kit's weight, selected in the DC
  HFONT regular = nullptr;  // the same face at the regular weight, for its advances
  HGDIOBJ previousFont = nullptr;
  std::wstring face;      // the chosen face's name
  std::string faceUtf8;   // the same, for lines and tests
  int size = 0;
  std::vector<wchar_t> wide;  // the converted text, kept to avoid a reallocation
  std::vector<int> advances;  // each character's place after the one before it
  std::vector<int> extents;   // the text's width up to each character, at the kit's weight
};

Text text;

HFONT MakeFont(const wchar_t* face, int size, int weight = kFontWeight) {
  return CreateFontW(-size, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                     OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY,
                     FIXED_PITCH | FF_MODERN, face);
}

std::string Utf8(const std::wstring& wide) {
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(length > 0 ? size_t(length) : 1, '\0');
  if (length > 0) {
    WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, out.data(), length, nullptr, nullptr);
  }
  out.resize(std::strlen(out.c_str()));
  return out;
}

// The index of the first character the face selected in the DC has no
// glyph for: `count` when it has them all, -1 when GDI cannot tell.
int FirstMissingGlyph(const wchar_t* characters, int count) {
  std::vector<WORD> glyphs(static_cast<size_t>(count));
  if (GetGlyphIndicesW(text.dc, characters, count, glyphs.data(), GGI_MARK_NONEXISTING_GLYPHS) ==
      GDI_ERROR) {
    return -1;
  }
  int i = 0;
  while (i < count && glyphs[size_t(i)] != 0xFFFF) ++i;
  return i;
}

// Whether the named face exists as itself (GDI substitutes another face for
// a name it does not have) and draws what the kit's text needs.
bool FaceWillDo(const std::wstring& face) {
  HFONT font = MakeFont(face.c_str(), text.size);
  if (!font) return false;
  HGDIOBJ previous = SelectObject(text.dc, font);
  wchar_t got[LF_FACESIZE] = {};
  GetTextFaceW(text.dc, LF_FACESIZE, got);
  std::wstring needs;
  for (uint32_t c = kFirstAscii; c <= kLastAscii; ++c) needs += wchar_t(c);
  for (uint32_t c : kJapaneseProbes) needs += wchar_t(c);
  const int count = int(needs.size());
  const bool will =
      _wcsicmp(got, face.c_str()) == 0 && FirstMissingGlyph(needs.c_str(), count) == count;
  SelectObject(text.dc, previous);
  DeleteObject(font);
  return will;
}

struct Candidates {
  std::vector<std::wstring> fixed;     // fixed pitch, listed first
  std::vector<std::wstring> variable;
};

int CALLBACK ListFace(const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM data) {
  auto* candidates = reinterpret_cast<Candidates*>(data);
  const std::wstring name = font->lfFaceName;
  if (name.empty() || name[0] == L'@') return 1;  // vertical writing's faces
  auto& list = (font->lfPitchAndFamily & 0x3) == FIXED_PITCH ? candidates->fixed
                                                              : candidates->variable;
  for (const auto& known : list) {
    if (known == name) return 1;
  }
  list.push_back(name);
  return 1;
}

// The default face's name; empty when no face will do.
std::wstring ChooseFace() {
  if (FaceWillDo(kPreferredFace)) return kPreferredFace;
  Candidates candidates;
  LOGFONTW wanted{};
  wanted.lfCharSet = SHIFTJIS_CHARSET;
  EnumFontFamiliesExW(text.dc, &wanted, ListFace, reinterpret_cast<LPARAM>(&candidates), 0);
  for (const auto* list : {&candidates.fixed, &candidates.variable}) {
    for (const auto& face : *list) {
      if (FaceWillDo(face)) return face;
    }
  }
  return {};
}

bool SelectFont(int size) {
  HFONT font = MakeFont(text.face.c_str(), size);
  HFONT regular = font ? MakeFont(text.face.c_str(), size, FW_NORMAL) : nullptr;
  if (!regular) {
    KitError("cannot make the font '%s' at %d pixels: %s", text.faceUtf8.c_str(), size,
             SystemMessage(GetLastError()));
    if (font) DeleteObject(font);
    return false;
  }
  text.size = size;
  SelectObject(text.dc, font);
  if (text.font) DeleteObject(text.font);
  if (text.regular) DeleteObject(text.regular);
  text.font = font;
  text.regular = regular;
  return true;
}

// The text's width, and where each character goes after the one before it:
// the face's own advances. Where GDI makes the weight by overstriking a
// face that has none, it also widens every character by the overstrike's
// offset, so that a line would grow by a pixel a character over the face's
// cells (8 and 16 pixels for a fixed-pitch face at 16), and its metrics do
// not say so. The characters keep the regular weight's places, as the kit
// lays text out everywhere; each overstrike stays within the next cell's
// first pixels, and the last one's is added to the width.
bool LayOut(int length, SIZE* extent) {
  text.advances.resize(size_t(length));
  text.extents.resize(size_t(length));
  SIZE bold{};
  SelectObject(text.dc, text.regular);
  const bool measured = GetTextExtentExPointW(text.dc, text.wide.data(), length, 0, nullptr,
                                              text.advances.data(), extent);
  SelectObject(text.dc, text.font);
  if (!measured || !GetTextExtentExPointW(text.dc, text.wide.data(), length, 0, nullptr,
                                          text.extents.data(), &bold)) {
    return false;
  }
  int before = 0, boldBefore = 0, lastWidening = 0;
  for (size_t i = 0; i < size_t(length); ++i) {
    const int end = text.advances[i];
    text.advances[i] = end - before;
    lastWidening = (text.extents[i] - boldBefore) - text.advances[i];
    before = end;
    boldBefore = text.extents[i];
  }
  if (lastWidening > 0) extent->cx += lastWidening;
  extent->cy = std::max(extent->cy, bold.cy);
  return extent->cx > 0 && extent->cy > 0;
}

// The text in UTF-16 as code page 932 reads it; bytes that start no
// character are dropped by the system's converter (as a '?' or the
// character U+30FB, depending on the system), never read past.
int Convert(std::string_view bytes) {
  const int length =
      MultiByteToWideChar(932, 0, bytes.data(), int(bytes.size()), nullptr, 0);
  if (length <= 0) return 0;
  if (text.wide.size() < size_t(length) + 1) text.wide.resize(size_t(length) + 1);
  MultiByteToWideChar(932, 0, bytes.data(), int(bytes.size()), text.wide.data(), length);
  text.wide[size_t(length)] = L'\0';
  return length;
}

}  // namespace

bool BackendFontStart(int size) {
  text = Text{};
  text.size = size;
  text.dc = CreateCompatibleDC(nullptr);
  if (!text.dc) {
    KitError("cannot start text: %s; text will not be drawn", SystemMessage(GetLastError()));
    return false;
  }
  text.previousFont = GetCurrentObject(text.dc, OBJ_FONT);
  text.face = ChooseFace();
  if (text.face.empty()) {
    KitError("no font found that draws Japanese and ASCII: text will not be drawn");
    BackendFontEnd();
    return false;
  }
  text.faceUtf8 = Utf8(text.face);
  if (!SelectFont(size)) {
    BackendFontEnd();
    return false;
  }
  return true;
}

void BackendFontEnd() {
  if (text.dc) {
    if (text.previousFont) SelectObject(text.dc, text.previousFont);
    DeleteDC(text.dc);
  }
  if (text.font) DeleteObject(text.font);
  if (text.regular) DeleteObject(text.regular);
  text = Text{};
}

bool BackendFontSize(int size) { return SelectFont(size); }

const char* BackendFontName() { return text.faceUtf8.c_str(); }

// Drawn white on black in a DIB section, without anti-aliasing: every pixel
// not black is ink.
const char* BackendRasterise(std::string_view bytes, TextMask* mask) {
  const int length = Convert(bytes);
  if (length == 0) return nullptr;
  const int missing = FirstMissingGlyph(text.wide.data(), length);
  if (missing >= 0 && missing < length) mask->missing = uint32_t(text.wide[size_t(missing)]);
  SIZE extent{};
  if (!LayOut(length, &extent)) return nullptr;
  uint32_t* drawn = nullptr;
  HBITMAP dib = MakeDibSection(text.dc, extent.cx, extent.cy, &drawn);
  if (!dib) return SystemMessage(GetLastError());
  const size_t count = size_t(extent.cx) * size_t(extent.cy);
  HGDIOBJ previous = SelectObject(text.dc, dib);
  SetTextColor(text.dc, RGB(255, 255, 255));
  SetBkMode(text.dc, TRANSPARENT);
  ExtTextOutW(text.dc, 0, 0, 0, nullptr, text.wide.data(), UINT(length), text.advances.data());
  GdiFlush();
  auto* ink = static_cast<unsigned char*>(std::malloc(count));
  if (ink) {
    for (size_t i = 0; i < count; ++i) ink[i] = (drawn[i] & 0xFFFFFF) ? 1 : 0;
    mask->ink = ink;
    mask->width = extent.cx;
    mask->height = extent.cy;
  }
  SelectObject(text.dc, previous);
  DeleteObject(dib);
  return ink ? nullptr : "no memory";
}
