// The default font's faces: chosen with fontconfig for what they must draw
// (printable ASCII and Japanese), each file opened once and read by
// FreeType at the kit's size, drawn in the bold style without
// anti-aliasing as SDL_ttf draws it (freetype/glyphs.h). A character the
// default face lacks comes from the next face in fontconfig's list that has
// it (see font.h).
#include "unix/font.h"

#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "core/config.h"
#include "core/font_needs.h"
#include "core/log.h"
#include "freetype/glyphs.h"

namespace {

// The default font: a fixed-pitch gothic face with Japanese glyphs. On Debian
// fontconfig gives IPAGothic (fonts-ipafont-gothic) for this pattern. The
// face chosen must draw what core/font_needs.h lists.
constexpr const char* kFontPattern = "MS Gothic:lang=ja:spacing=mono";

// Faces open at a time: the default one, and those that draw the characters
// it lacks, each the first in fontconfig's sorted list that has the glyph.
constexpr int kMaxFaces = 4;

struct Face {
  GlyphFace* glyphs = nullptr;
  int fd = -1;  // the font file, open while the face is
  std::string file;
  int index = 0;
};

struct Fonts {
  Face faces[kMaxFaces];  // faces[0] is the default face
  int faceCount = 0;
  FcFontSet* candidates = nullptr;  // fontconfig's sorted list for the pattern
  int size = kDefaultFontSize;
};

Fonts fonts;

// The default face chosen on a thread of its own while the window system
// starts (FontsPrepare): fontconfig's start reads every configuration file
// and cache, some milliseconds that need nothing of the window. The thread
// touches only this until FontsStart joins it.
struct Choice {
  bool started = false;  // FcInit succeeded
  FcFontSet* candidates = nullptr;
  int chosen = -1;  // the default face's place in candidates
};

struct Preparing {
  pthread_t thread{};
  bool running = false;  // begun and not joined yet
  Choice choice;
};

Preparing preparing;

bool Covers(const FcCharSet* chars, bool ascii, bool japanese) {
  if (ascii) {
    for (uint32_t c = kFirstAscii; c <= kLastAscii; ++c) {
      if (!FcCharSetHasChar(chars, c)) return false;
    }
  }
  if (japanese) {
    for (uint32_t c : kJapaneseProbes) {
      if (!FcCharSetHasChar(chars, c)) return false;
    }
  }
  return true;
}

// The candidate's charset, or null when it is not an outline font FreeType
// can draw at any size.
const FcCharSet* UsableCharSet(FcPattern* font) {
  FcBool outline = FcTrue;
  FcCharSet* chars = nullptr;
  FcChar8* file = nullptr;
  if (FcPatternGetBool(font, FC_OUTLINE, 0, &outline) == FcResultMatch && !outline) return nullptr;
  if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || !file) return nullptr;
  if (FcPatternGetCharSet(font, FC_CHARSET, 0, &chars) != FcResultMatch) return nullptr;
  return chars;
}

// Fontconfig's list of every font, best match for the pattern first.
FcFontSet* SortedFonts(const char* pattern) {
  FcPattern* wanted = FcNameParse(reinterpret_cast<const FcChar8*>(pattern));
  if (!wanted) return nullptr;
  FcConfigSubstitute(nullptr, wanted, FcMatchPattern);
  FcDefaultSubstitute(wanted);
  FcResult result;
  FcFontSet* set = FcFontSort(nullptr, wanted, FcFalse, nullptr, &result);
  FcPatternDestroy(wanted);
  if (set && set->nfont == 0) {
    FcFontSetDestroy(set);
    return nullptr;
  }
  return set;
}

// The default face: the first candidate that draws both ASCII and Japanese;
// failing that the first with Japanese, then the first with ASCII, then the
// first usable one (the faces after it draw what it lacks). -1 when none.
int ChooseDefault(const FcFontSet* set) {
  const struct {
    bool ascii, japanese;
  } wants[] = {{true, true}, {false, true}, {true, false}, {false, false}};
  for (const auto& want : wants) {
    for (int i = 0; i < set->nfont; ++i) {
      const FcCharSet* chars = UsableCharSet(set->fonts[i]);
      if (chars && Covers(chars, want.ascii, want.japanese)) return i;
    }
  }
  return -1;
}

// Opens the font file to be read, and gives its size. -1 with the reason
// when it cannot be read. (A font file is replaced, not rewritten, when its
// package is upgraded: the open file stays the old one.)
int OpenFontFile(const char* path, size_t* size, const char** reason) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *reason = std::strerror(errno);
    return -1;
  }
  struct stat status;
  if (fstat(fd, &status) != 0) {
    *reason = std::strerror(errno);
  } else if (!S_ISREG(status.st_mode)) {
    *reason = "not a regular file";
  } else if (status.st_size == 0) {
    *reason = "the file is empty";
  } else {
    *size = size_t(status.st_size);
    return fd;
  }
  close(fd);
  return -1;
}

// FreeType's reads of a face's file (freetype/glyphs.h): with pread into
// FreeType's own buffers, which hold only what a glyph or table needs, not
// through a mapping of the file, whose pages the system would read in
// around every one touched and keep in the process's memory.
size_t ReadFontFile(void* file, size_t offset, unsigned char* buffer, size_t count) {
  const int fd = *static_cast<const int*>(file);
  size_t done = 0;
  while (done < count) {
    const ssize_t got = pread(fd, buffer + done, count - done, off_t(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += size_t(got);
  }
  return done;
}

// Opens the candidate as the next face, at the current size. Returns its
// index in fonts.faces, or -1 after saying why.
int OpenFace(FcPattern* font) {
  if (fonts.faceCount == kMaxFaces) return -1;
  FcChar8* file = nullptr;
  int index = 0;
  FcPatternGetString(font, FC_FILE, 0, &file);
  if (FcPatternGetInteger(font, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
  const char* path = reinterpret_cast<const char*>(file);
  const char* reason = nullptr;
  size_t size = 0;
  Face& face = fonts.faces[fonts.faceCount];
  face.fd = OpenFontFile(path, &size, &reason);
  GlyphFace* glyphs =
      face.fd >= 0 ? GlyphFaceOpenRead(&face.fd, size, ReadFontFile, index, fonts.size, &reason)
                   : nullptr;
  if (!glyphs) {
    if (face.fd >= 0) close(face.fd);
    face = Face{};
    KitError("cannot open the font '%s': %s", path, reason);
    return -1;
  }
  face.glyphs = glyphs;
  face.file = path;
  face.index = index;
  return fonts.faceCount++;
}

// Fontconfig started, its sorted list for the pattern and the default face
// in it; nothing said (the caller says what failed).
Choice Choose() {
  Choice choice;
  choice.started = FcInit();
  if (!choice.started) return choice;
  choice.candidates = SortedFonts(kFontPattern);
  choice.chosen = choice.candidates ? ChooseDefault(choice.candidates) : -1;
  return choice;
}

void* ChooseOnThread(void*) {
  preparing.choice = Choose();
  return nullptr;
}

// The choice begun by FontsPrepare, once its thread is done; made here
// when none was begun.
Choice TakeChoice() {
  if (!preparing.running) return Choose();
  pthread_join(preparing.thread, nullptr);
  preparing.running = false;
  const Choice choice = preparing.choice;
  preparing.choice = Choice{};
  return choice;
}

bool OpenDefaultFont() {
  const Choice choice = TakeChoice();
  fonts.candidates = choice.candidates;
  if (!choice.started) {
    KitError("cannot start fontconfig: text will not be drawn");
    return false;
  }
  if (choice.chosen < 0) {
    KitError("no font found: text will not be drawn");
    return false;
  }
  return OpenFace(fonts.candidates->fonts[choice.chosen]) == 0;
}

void CloseFaces() {
  for (int i = 0; i < fonts.faceCount; ++i) {
    Face& face = fonts.faces[i];
    GlyphFaceClose(face.glyphs);
    close(face.fd);
    face = Face{};
  }
  fonts.faceCount = 0;
  if (fonts.candidates) FcFontSetDestroy(fonts.candidates);
  fonts.candidates = nullptr;
}

bool IsOpen(FcPattern* font) {
  FcChar8* file = nullptr;
  int index = 0;
  FcPatternGetString(font, FC_FILE, 0, &file);
  if (FcPatternGetInteger(font, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
  for (int i = 0; i < fonts.faceCount; ++i) {
    if (fonts.faces[i].index == index &&
        fonts.faces[i].file == reinterpret_cast<const char*>(file)) {
      return true;
    }
  }
  return false;
}

}  // namespace

// The face that draws the character: the first open face with its glyph,
// else the first candidate that has it, opened now (while there is room).
int FaceFor(uint32_t c) {
  for (int i = 0; i < fonts.faceCount; ++i) {
    if (GlyphFaceHas(fonts.faces[i].glyphs, c)) return i;
  }
  if (!fonts.candidates || fonts.faceCount == kMaxFaces) return -1;
  for (int i = 0; i < fonts.candidates->nfont; ++i) {
    FcPattern* font = fonts.candidates->fonts[i];
    const FcCharSet* chars = UsableCharSet(font);
    if (!chars || !FcCharSetHasChar(chars, c) || IsOpen(font)) continue;
    const int face = OpenFace(font);
    if (face < 0) return -1;
    if (GlyphFaceHas(fonts.faces[face].glyphs, c)) return face;
    // Fontconfig listed a glyph the face does not give; keep it open (it is
    // counted) and look no further.
    return -1;
  }
  return -1;
}

void FontsPrepare() {
  if (preparing.running) return;
  // Without a thread (none can be had now) FontsStart chooses in its turn.
  preparing.running = pthread_create(&preparing.thread, nullptr, ChooseOnThread, nullptr) == 0;
}

void FontsDropPrepared() {
  if (!preparing.running) return;
  const Choice choice = TakeChoice();
  if (choice.candidates) FcFontSetDestroy(choice.candidates);
}

bool FontsStart(int size) {
  fonts.size = size;
  if (OpenDefaultFont()) return true;
  CloseFaces();
  return false;
}

void FontsEnd() {
  FontsDropPrepared();
  CloseFaces();
  fonts.size = kDefaultFontSize;
}

GlyphFace* FaceGlyphs(int face) { return fonts.faces[face].glyphs; }
const char* DefaultFaceFile() {
  return fonts.faceCount > 0 ? fonts.faces[0].file.c_str() : nullptr;
}

bool SetFacesSize(int size) {
  for (int i = 0; i < fonts.faceCount; ++i) {
    const char* reason = nullptr;
    if (!GlyphFaceSize(fonts.faces[i].glyphs, size, &reason)) {
      KitError("SetFontSize: %s", reason);
      // Every face back at the size they were all at (which each took before).
      for (int j = 0; j < i; ++j) GlyphFaceSize(fonts.faces[j].glyphs, fonts.size, &reason);
      return false;
    }
  }
  fonts.size = size;
  return true;
}
