// The smooth scale: how the back screen fills a place of a size that is not
// a whole multiple of its own (a letterboxed window of an imposed size, a
// fractional desktop scale), the same on every backend that scales it
// itself.
//
// Each pixel of the place is sampled at its centre, mapped back into the
// back screen: the two neighbouring pixels around that point along each
// side, the second one's weight in 256ths (rounded to the nearest), at an
// edge the edge pixel alone. The four pixels are mixed by the product of
// their weights and each channel is rounded once, at the end.
//
// The taps depend on the sizes alone: they are made once, when the view is
// placed, and a frame only reads them, allocating nothing.
#pragma once

#include <cstdint>

// One pixel of the place along a side: the first of the two source pixels
// it mixes, the second (the same at an edge) and the second's weight, 0 to
// 256.
struct SmoothTap {
  int first = 0;
  int second = 0;
  uint32_t weight = 0;
};

// The taps of a place `width` x `height` over a source `fromWidth` x
// `fromHeight`: one for each column and one for each row.
struct SmoothScale {
  SmoothTap* columns = nullptr;
  SmoothTap* rows = nullptr;
  int width = 0;
  int height = 0;
  int fromWidth = 0;
  int fromHeight = 0;
};

// The tap of pixel `i` of a side `to` pixels long over `from` source pixels.
SmoothTap SmoothTapFor(int i, int to, int from);

// The taps for these sizes, made anew only where they differ from the ones
// held. False when there is no memory for them (nothing is held then).
bool SmoothScaleMake(SmoothScale& scale, int width, int height, int fromWidth, int fromHeight);
// Whether the taps held are the ones for these sizes.
bool SmoothScaleFor(const SmoothScale& scale, int width, int height, int fromWidth,
                    int fromHeight);
void SmoothScaleFree(SmoothScale& scale);

// Row `y` of the place, `scale.width` words into `out`, from the source's
// rows (0xFFRRGGBB words, `pitch` words apart; their alpha is not read):
// 0xFFRRGGBB words.
void SmoothScaleRow(const SmoothScale& scale, const uint32_t* source, int pitch, int y,
                    uint32_t* out);
