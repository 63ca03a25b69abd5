// The backend contract: what a platform gives the kit, and nothing that is
// the kit's own rule. The core defines every operation of kit.h once, on
// top of these hooks; each backend (platform/headless, the Linux kit of
// platform/unix with platform/x11 and platform/wayland, platform/win32,
// platform/web) defines every hook below and nothing of kit.h.
// platform/headless/headless.cpp is the shortest, with no display, and the
// one a new port starts from (docs/PORTING.md).
//
// The hooks are plain functions that each backend defines, chosen at link
// time, as the fake kit replaces the whole kit in the unit tests: no table
// of pointers to fill, no indirect call in the frame loop, and a backend
// that misses a hook does not link (an undefined reference names it).
//
// Calls go one way. The core calls these hooks. A backend calls into the
// core only:
// - the reports of core/reports.h, from inside BackendPump (a platform that
//   also delivers events while its window is being made says so in its own
//   header: platform/win32/kit_win32.h);
// - the kit's line for a failure, KitError and KitErrorOnce (core/log.h);
// - the core's state, read only: the configuration (core/config.h) and the
//   view, where the back screen lands in the window (core/view.h);
// - the core's shared helpers, which hold rules a backend must not write
//   again: the picture stream and its decode order (core/png.h,
//   core/pictures.h), the desktop scale (core/scale.h), the smooth scale
//   (core/smooth.h), code page 932 (core/cp932.h), the characters a face
//   must draw (core/font_needs.h), and the most damaged rectangles a flip
//   presents (kMaxDamageRects, core/recorder.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/compositor.h"
#include "core/config.h"
#include "core/view.h"

// ---- The window ----

// Makes the window for the configuration, with its back screen, and shows
// it. False when the platform cannot: the backend said why, in one line,
// and let go of what it made.
bool BackendStart(const KitConfig& config);
// Lets go of everything BackendStart made.
void BackendEnd();

// ---- The back screen and the flip ----

// The back screen the core's compositor draws into: the drawing area's
// size, 0xFFRRGGBB words. Between flips it holds the frame on screen.
BackScreen BackendBackScreen();
// The window's size in pixels, now.
void BackendWindowSize(int* width, int* height);
// The drawing area was placed anew in the window (core/view.h): the
// backend sets up its scaling for ViewPlace().
void BackendPlaced();
// Whether damaged rectangles alone reach the window at any place the view
// gives (a renderer that scales what it is given). Otherwise they reach it
// only where the drawing area is shown pixel for pixel or scaled by a whole
// number, which the core knows from the view.
bool BackendRectsAtAnyScale();
// Presents the whole back screen in the window, between black bars where
// the view places it so; the pixels presented.
long BackendPresentWhole();
// Presents only these rectangles of the back screen (drawing-area pixels);
// the pixels presented.
long BackendPresentRects(const Rect* rects, int count);
// The display's refresh rate; 0 or less when it does not say.
int BackendRefreshHz();
// The flip's wait, after every flip: sleeps this long (nanoseconds), as
// finely as the platform can; 0 when the flip is due now, which a platform
// that shows a frame only once the program hands control back (the
// browser) still waits for.
void BackendSleep(long long nanoseconds);

// ---- Messages and the pointer ----

// Handles every message waiting, reporting what matters through
// core/reports.h. With `waitMs` above 0 and nothing waiting, first waits up
// to that long for a message, without using CPU.
void BackendPump(int waitMs);
// The pointer in window pixels. True when that position is known and is
// either over the kit's window (not another window on top of it) or
// outside the window's rectangle; false when it is not known (a driver
// without a global pointer, another window on top). `assumeOver`: a test
// asks for the pointer to count as over the window wherever it is.
bool BackendPointer(bool assumeOver, int* windowX, int* windowY);
// The system pointer shown over the window, or hidden.
void BackendShowCursor(bool show);

// ---- Text ----

// Opens the default font at `size` pixels. False when there is none: said,
// and the kit runs without text.
bool BackendFontStart(int size);
void BackendFontEnd();
// False, said, when the font cannot take the size; it keeps the old one.
bool BackendFontSize(int size);
// The default font's name for lines and tests (a file, a face); never null
// while the font is open.
const char* BackendFontName();

// A text rasterised: one byte a pixel, not 0 where a glyph's pixel is.
struct TextMask {
  unsigned char* ink = nullptr;  // malloc'd, width * height; null: nothing visible
  int width = 0;
  int height = 0;
  uint32_t missing = 0;  // the first character the font has no glyph for; 0: none
};
// Rasterises code-page-932 bytes (not empty) in the default font, without
// anti-aliasing. Null on success; the reason otherwise.
const char* BackendRasterise(std::string_view bytes, TextMask* mask);

// ---- Pictures ----

// A picture file, opened by the platform for the core's checks and reads.
struct PictureFile {
  void* handle = nullptr;
  uint64_t size = 0;  // in bytes
  // Why a read or a skip failed, where the platform can say more than
  // that the file cannot be read (a server that stopped sending it); null
  // otherwise.
  const char* failure = nullptr;
};
// Opens the file without blocking on what is not a file (a FIFO) and tells
// its size. Null on success; the reason otherwise ("not a regular file",
// the system's words for an error).
const char* BackendOpenPicture(const char* path, PictureFile* file);
// Reads up to `count` bytes at the file's position; the count read, 0 at
// the end, -1 on an error.
long BackendReadPicture(PictureFile& file, void* to, size_t count);
// Moves the file's position on by `count` bytes; false on an error.
bool BackendSkipPicture(PictureFile& file, uint64_t count);
void BackendClosePicture(PictureFile& file);

struct PngStream;  // core/png.h: the file's chunks the picture is drawn from

// A picture as decoded: malloc'd 4-byte pixels, width * height, rows packed.
struct DecodedPicture {
  uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  bool rgbaBytes = true;         // R G B A bytes in memory order; false: 0xAARRGGBB words
  bool mayBeTranslucent = true;  // false when the file can hold no transparency
};
// Decodes the PNG the stream gives (PngStreamRead, core/png.h): after the
// core's checks of its header, only the chunks it is drawn from, checksums
// checked. Null on success; the decoder's reason otherwise (the core says
// its own where the stream found one).
const char* BackendDecodePicture(PngStream& stream, DecodedPicture* out);
