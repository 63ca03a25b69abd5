// The default font: its faces, chosen with fontconfig and opened with
// SDL_ttf, at the kit's font size.
#pragma once

#include <SDL_ttf.h>

#include <cstdint>

// Opens the default face (TTF_Init first). False, said, when there is none.
bool FontsStart();
void FontsEnd();  // every face closed; the size back to 16
bool FontsOpen();

// The face that draws a character (0 is the default face, others are opened
// on first need); -1 when no font has it.
int FaceFor(uint32_t c);
TTF_Font* FaceFont(int face);
const char* DefaultFaceFile();  // null when none is open

// The size every face is drawn at; set before or while the faces are open.
int FontSize();
bool SetFacesSize(int size);  // false, said, when a face cannot take it
