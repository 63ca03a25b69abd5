// Text: code-page-932 bytes converted by the system (MultiByteToWideChar)
// and rasterised by GDI without anti-aliasing, once per distinct text and
// colour (the core's text cache keeps it).
#pragma once

// Chooses and makes the default font; false, said, when no face will do
// (the kit then runs without text).
bool TextStart();
void TextEnd();  // every rendered text released, the font too; the size back to 16
