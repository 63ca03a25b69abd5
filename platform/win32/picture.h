// Pictures: PNG files decoded through WIC, after the core's header checks.
#pragma once

// WIC's factory, made at InitKit; false, said, when there is none (the kit
// then runs without pictures).
bool PicturesStart();
void PicturesEnd();  // every picture released, the factory too
