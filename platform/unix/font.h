// The default font: its faces, chosen with fontconfig, each font file
// opened once and read by FreeType (freetype/glyphs.h) at the kit's font
// size.
#pragma once

#include <cstdint>

struct GlyphFace;

// Begins choosing the default face on a thread of its own, while the
// window system starts: fontconfig's start (every configuration and cache
// file read) needs nothing of the window. FontsStart takes the choice;
// without this, it makes it.
void FontsPrepare();
// A choice begun and not taken (the window system failed to start): waited
// for and dropped.
void FontsDropPrepared();
// Opens the default face at `size` pixels. False, said, when there is none.
bool FontsStart(int size);
void FontsEnd();  // every face closed, every file with it

// The face that draws a character (0 is the default face, others are opened
// on first need); -1 when no font has it.
int FaceFor(uint32_t c);
GlyphFace* FaceGlyphs(int face);
const char* DefaultFaceFile();  // null when none is open

// Every face drawn at another size; false, said, when a face cannot take
// it (they all keep the old one).
bool SetFacesSize(int size);
