// Pictures: PNG files decoded through WIC, after the core's checks
// (core/png.h).
#pragma once

// WIC's factory, made at start; false, said, when there is none (the kit
// then runs without pictures).
bool PicturesStart();
void PicturesEnd();
