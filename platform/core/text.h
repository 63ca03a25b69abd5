// Text in the default font, the same on every platform: SetFontSize and
// DrawString of kit.h, on the backend's font and rasteriser
// (core/backend.h), each distinct text and colour rasterised once and kept
// in the text cache (core/text_cache.h).
#pragma once

// InitKit: opens the default font at the size last asked. Without one
// (said by the backend) the kit runs on without text.
void TextStart();
// EndKit: every rendered text released, the font closed, the size back to
// the default.
void TextEnd();
