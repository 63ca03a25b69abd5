// Text in the default font: SetFontSize and DrawString of kit.h, rasterised
// with SDL_ttf in the face fontconfig finds, cached by the core.
#pragma once

// InitKit: opens the default face. False (said) when there is none; the kit
// then runs without text.
bool TextStart();
void TextEnd();  // every cached text released, the faces closed
