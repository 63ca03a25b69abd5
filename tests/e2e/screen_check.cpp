// Expected screens from the real pictures, and image comparisons; see screen_check.h.
#include "screen_check.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace screen_check {

namespace {

// Builds expected screens from pictures and checks captured frames against them. LoadPng reads a
// PNG into an Image of packed 0xAARRGGBB pixels, and ComposeScreen lays a background on opaque
// black, then blends the box picture at both box rows with the opacities of a PanelLook. Compare,
// CountWhite, MeanDifference and AllBlack measure a frame against such a screen or a colour,
// excusing text areas or skip rectangles. FitPlace decides where the drawing area sits in a
// window, and ToWindow, PointToWindow and ScaleScreen map rectangles, points and whole screens
// through that placement, while WholeBlocks undoes a whole-number scale.
int ChannelOf(uint32_t pixel, int shift) {
  return static_cast<int>((pixel >> shift) & 0xff);
}

// Alpha is ignored; red, green and blue must each be within tolerance, so at tolerance 2 #102030
// matches #122030 but not #132030.
bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int shift : {16, 8, 0}) {
    if (std::abs(ChannelOf(a, shift) - ChannelOf(b, shift)) > tolerance) return false;
  }
  return true;
}

// The 250 floor lets slightly dimmed text pixels count as white.
bool IsWhite(uint32_t pixel) {
  return ChannelOf(pixel, 16) >= 250 && ChannelOf(pixel, 8) >= 250 && ChannelOf(pixel, 0) >= 250;
}

// Half-open: the right and bottom edges are outside.
bool Inside(const Rect& r, int x, int y) {
  return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
}

// Straight-alpha "over" of one picture pixel at an extra opacity.
uint32_t Blend(uint32_t under, uint32_t over, int opacity) {
  // The effective alpha is the picture's alpha times the extra opacity, both out of 255. For
  // example, alpha 255 at opacity 128 gives about 0.502, so channel 200 over 0 becomes
  // lround(100.4) = 100.
  const double a = ChannelOf(over, 24) / 255.0 * opacity / 255.0;
  // The result is always opaque whatever the alpha of either input.
  uint32_t out = 0xff000000u;
  for (int shift : {16, 8, 0}) {
    const double value = ChannelOf(over, shift) * a + ChannelOf(under, shift) * (1.0 - a);
    out |= static_cast<uint32_t>(std::lround(value)) << shift;
  }
  return out;
}

}  // namespace

// On failure only `error` is written and `picture` is left as it was. Converting to ARGB8888 first
// means every file format reads back as the same packed layout.
bool LoadPng(const std::string& path, Image* picture, std::string* error) {
  SDL_Surface* loaded = IMG_Load(path.c_str());
  if (!loaded) {
    *error = path + ": " + IMG_GetError();
    return false;
  }
  SDL_Surface* argb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(loaded);
  if (!argb) {
    *error = path + ": " + SDL_GetError();
    return false;
  }
  picture->width = argb->w;
  picture->height = argb->h;
  picture->pixels.resize(static_cast<size_t>(argb->w) * static_cast<size_t>(argb->h));
  for (int y = 0; y < argb->h; ++y) {
    // Rows lie `pitch` bytes apart, which can exceed width times 4, so each row is found by byte
    // offset.
    const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const char*>(argb->pixels) +
                                                        static_cast<ptrdiff_t>(y) * argb->pitch);
    for (int x = 0; x < argb->w; ++x) {
      picture
          ->pixels[static_cast<size_t>(y) * static_cast<size_t>(argb->w) + static_cast<size_t>(x)] =
          row[x];
    }
  }
  SDL_FreeSurface(argb);
  return true;
}

// Either picture may be null. A missing background leaves opaque black, and parts of a picture
// beyond the screen are clipped.
Image ComposeScreen(const Image* back, const Image* box, const PanelLook& look) {
  Image screen;
  screen.width = kScreenWidth;
  screen.height = kScreenHeight;
  screen.pixels.assign(static_cast<size_t>(kScreenWidth) * kScreenHeight, 0xff000000u);
  auto at = [&](int x, int y) -> uint32_t& {
    return screen.pixels[static_cast<size_t>(y) * kScreenWidth + static_cast<size_t>(x)];
  };
  if (back) {
    for (int y = 0; y < back->height && y < kScreenHeight; ++y) {
      for (int x = 0; x < back->width && x < kScreenWidth; ++x) {
        // Background alpha is forced opaque so later blends start from a solid colour.
        at(x, y) = 0xff000000u | PixelAt(*back, x, y);
      }
    }
  }
  // The single box picture is drawn at kBoxX on each of the two kBoxY rows, using opacity[i] for
  // row i.
  if (look.shown && box) {
    for (int i = 0; i < 2; ++i) {
      for (int y = 0; y < box->height && kBoxY[i] + y < kScreenHeight; ++y) {
        for (int x = 0; x < box->width && kBoxX + x < kScreenWidth; ++x) {
          uint32_t& under = at(kBoxX + x, kBoxY[i] + y);
          under = Blend(under, PixelAt(*box, x, y), look.opacity[i]);
        }
      }
    }
  }
  return screen;
}

Difference Compare(const Image& got, const Image& want, const std::vector<Rect>& textAreas,
                   int tolerance) {
  Difference difference;
  // With a size mismatch, every pixel of `want` counts as different and the first-difference
  // fields are left unset.
  if (got.width != want.width || got.height != want.height) {
    difference.count = static_cast<long>(want.pixels.size());
    return difference;
  }
  for (int y = 0; y < got.height; ++y) {
    for (int x = 0; x < got.width; ++x) {
      const uint32_t g = PixelAt(got, x, y);
      const uint32_t w = PixelAt(want, x, y);
      if (Near(g, w, tolerance)) continue;
      bool text = false;
      // A mismatch inside a text area is excused only when the frame is white there; any other
      // colour in that area still counts.
      for (const Rect& area : textAreas) text = text || (Inside(area, x, y) && IsWhite(g));
      if (text) continue;
      // Only the first mismatch in row order is recorded, while count totals all of them.
      if (difference.count++ == 0) {
        difference.x = x;
        difference.y = y;
        difference.got = g;
        difference.want = w;
      }
    }
  }
  return difference;
}

// Colours are printed without alpha. The message is cut to fit the 160-byte buffer.
std::string Describe(const Difference& difference) {
  if (difference.count == 0) return "same";
  if (difference.x < 0) return "sizes differ";
  char line[160];
  std::snprintf(line, sizeof line, "%ld pixels differ, first at (%d, %d): got #%06x, want #%06x",
                difference.count, difference.x, difference.y, difference.got & 0xffffffu,
                difference.want & 0xffffffu);
  return line;
}

// This counts pixels white in the frame but not in the expected screen, bounded by the frame's
// size.
long CountWhite(const Image& got, const Image& want, const Rect& area) {
  long count = 0;
  for (int y = area.y; y < area.y + area.h && y < got.height; ++y) {
    for (int x = area.x; x < area.x + area.w && x < got.width; ++x) {
      if (IsWhite(PixelAt(got, x, y)) && !IsWhite(PixelAt(want, x, y))) ++count;
    }
  }
  return count;
}

// Parts of `area` that lie outside `from` stay opaque black, so the result is always area.w by
// area.h.
Image Crop(const Image& from, const Rect& area) {
  Image part;
  part.width = area.w;
  part.height = area.h;
  part.pixels.assign(static_cast<size_t>(area.w) * static_cast<size_t>(area.h), 0xff000000u);
  for (int y = 0; y < area.h; ++y) {
    for (int x = 0; x < area.w; ++x) {
      const int fromX = area.x + x, fromY = area.y + y;
      if (fromX < 0 || fromY < 0 || fromX >= from.width || fromY >= from.height) continue;
      part.pixels[static_cast<size_t>(y) * static_cast<size_t>(area.w) + static_cast<size_t>(x)] =
          PixelAt(from, fromX, fromY);
    }
  }
  return part;
}

// The area is clipped to the image, and the stored colour is forced opaque.
void Fill(Image* image, const Rect& area, uint32_t colour) {
  for (int y = std::max(area.y, 0); y < area.y + area.h && y < image->height; ++y) {
    for (int x = std::max(area.x, 0); x < area.x + area.w && x < image->width; ++x) {
      image->pixels[static_cast<size_t>(y) * static_cast<size_t>(image->width) +
                    static_cast<size_t>(x)] = 0xff000000u | colour;
    }
  }
}

// Each scale by scale block must equal its top-left pixel exactly, with no tolerance. For example,
// a 1600 x 1200 frame at 2 yields 800 x 600. On false, `area` may be partly filled.
bool WholeBlocks(const Image& frame, int scale, Image* area) {
  if (scale < 1 || frame.width % scale != 0 || frame.height % scale != 0) return false;
  area->width = frame.width / scale;
  area->height = frame.height / scale;
  area->pixels.assign(size_t(area->width) * size_t(area->height), 0);
  for (int y = 0; y < area->height; ++y) {
    for (int x = 0; x < area->width; ++x) {
      const uint32_t colour = PixelAt(frame, x * scale, y * scale);
      for (int dy = 0; dy < scale; ++dy) {
        for (int dx = 0; dx < scale; ++dx) {
          if (PixelAt(frame, x * scale + dx, y * scale + dy) != colour) return false;
        }
      }
      area->pixels[size_t(y) * size_t(area->width) + size_t(x)] = colour;
    }
  }
  return true;
}

std::vector<Rect> LabelAreas() {
  return {kLabelAreas[0], kLabelAreas[1]};
}

namespace {

// An empty list contains no point.
bool Inside(const std::vector<Rect>& rects, int x, int y) {
  for (const Rect& r : rects) {
    if (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h) return true;
  }
  return false;
}

int Channel(uint32_t pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xff); }

}  // namespace

// `fit` is the largest factor that keeps the whole screen inside the window. The whole-number
// floor is used only when it is at least 1 and within 5% of fit. For a window 1.5 times the
// screen, floor 1 is below 0.95 × 1.5 = 1.425, so the scale stays smooth at 1.5.
Place FitPlace(int windowWidth, int windowHeight) {
  const double fit = std::min(static_cast<double>(windowWidth) / kScreenWidth,
                              static_cast<double>(windowHeight) / kScreenHeight);
  const double whole = std::floor(fit);
  Place place;
  place.whole = whole >= 1 && whole >= 0.95 * fit;
  const double scale = place.whole ? whole : fit;
  const int w = std::min(windowWidth, static_cast<int>(std::lround(kScreenWidth * scale)));
  const int h = std::min(windowHeight, static_cast<int>(std::lround(kScreenHeight * scale)));
  // Leftover space is split to centre the area; an odd remainder puts the extra pixel right or
  // below.
  place.rect = {(windowWidth - w) / 2, (windowHeight - h) / 2, w, h};
  return place;
}

// Edges are floored and ends are ceiled so the result covers every window pixel the area touches.
// At 1.5, x 50 width 701 gives left 75, right ceil(1126.5) = 1127, width 1052.
Rect ToWindow(const Place& place, const Rect& area) {
  const double sx = static_cast<double>(place.rect.w) / kScreenWidth;
  const double sy = static_cast<double>(place.rect.h) / kScreenHeight;
  const int left = place.rect.x + static_cast<int>(std::floor(area.x * sx));
  const int top = place.rect.y + static_cast<int>(std::floor(area.y * sy));
  const int right = place.rect.x + static_cast<int>(std::ceil((area.x + area.w) * sx));
  const int bottom = place.rect.y + static_cast<int>(std::ceil((area.y + area.h) * sy));
  return {left, top, right - left, bottom - top};
}

// This maps the pixel's centre. At 2, pixel 10 goes to floor(21) = 21, the second of window pixels
// 20 and 21; at 1.5, it goes to floor(15.75) = 15.
void PointToWindow(const Place& place, int x, int y, int* windowX, int* windowY) {
  *windowX = place.rect.x +
             static_cast<int>(std::floor((x + 0.5) * place.rect.w / static_cast<double>(kScreenWidth)));
  *windowY = place.rect.y + static_cast<int>(std::floor((y + 0.5) * place.rect.h /
                                                        static_cast<double>(kScreenHeight)));
}

// Window pixels outside place.rect stay black. A whole scale copies the nearest source pixel, and
// a smooth one filters bilinearly, clamping samples at the edges.
Image ScaleScreen(const Image& area, int windowWidth, int windowHeight) {
  const Place place = FitPlace(windowWidth, windowHeight);
  Image window;
  window.width = windowWidth;
  window.height = windowHeight;
  window.pixels.assign(static_cast<size_t>(windowWidth) * static_cast<size_t>(windowHeight),
                       0xff000000u);
  const double sx = static_cast<double>(area.width) / place.rect.w;
  const double sy = static_cast<double>(area.height) / place.rect.h;
  auto at = [&](int x, int y) {
    return PixelAt(area, std::clamp(x, 0, area.width - 1), std::clamp(y, 0, area.height - 1));
  };
  for (int y = 0; y < place.rect.h; ++y) {
    for (int x = 0; x < place.rect.w; ++x) {
      uint32_t pixel = 0;
      if (place.whole) {
        pixel = at(static_cast<int>(x * sx), static_cast<int>(y * sy));
      } else {
        // Bilinear between the four nearest pixel centres.
        const double u = (x + 0.5) * sx - 0.5, v = (y + 0.5) * sy - 0.5;
        const int x0 = static_cast<int>(std::floor(u)), y0 = static_cast<int>(std::floor(v));
        const double fx = u - x0, fy = v - y0;
        const uint32_t p00 = at(x0, y0), p10 = at(x0 + 1, y0), p01 = at(x0, y0 + 1),
                       p11 = at(x0 + 1, y0 + 1);
        pixel = 0xff000000u;
        for (int shift : {16, 8, 0}) {
          const double top = Channel(p00, shift) * (1 - fx) + Channel(p10, shift) * fx;
          const double bottom = Channel(p01, shift) * (1 - fx) + Channel(p11, shift) * fx;
          pixel |= static_cast<uint32_t>(std::lround(top * (1 - fy) + bottom * fy)) << shift;
        }
      }
      window.pixels[static_cast<size_t>(place.rect.y + y) * static_cast<size_t>(windowWidth) +
                    static_cast<size_t>(place.rect.x + x)] = pixel;
    }
  }
  return window;
}

// This averages absolute channel differences, 0 to 255, over pixels in `area` that are not
// skipped, clipped to both images.
double MeanDifference(const Image& a, const Image& b, const Rect& area,
                      const std::vector<Rect>& skip) {
  double sum = 0;
  long count = 0;
  for (int y = std::max(area.y, 0); y < area.y + area.h && y < a.height && y < b.height; ++y) {
    for (int x = std::max(area.x, 0); x < area.x + area.w && x < a.width && x < b.width; ++x) {
      if (Inside(skip, x, y)) continue;
      const uint32_t pa = PixelAt(a, x, y), pb = PixelAt(b, x, y);
      for (int shift : {16, 8, 0}) sum += std::abs(Channel(pa, shift) - Channel(pb, shift));
      count += 3;
    }
  }
  // An area with no counted pixels gives 0, which passes any threshold.
  return count ? sum / static_cast<double>(count) : 0;
}

// Every unskipped pixel's channels must be at most the tolerance, so an empty or fully skipped
// area is true.
bool AllBlack(const Image& image, const Rect& area, const std::vector<Rect>& skip, int tolerance) {
  for (int y = std::max(area.y, 0); y < area.y + area.h && y < image.height; ++y) {
    for (int x = std::max(area.x, 0); x < area.x + area.w && x < image.width; ++x) {
      if (Inside(skip, x, y)) continue;
      const uint32_t p = PixelAt(image, x, y);
      for (int shift : {16, 8, 0}) {
        if (Channel(p, shift) > tolerance) return false;
      }
    }
  }
  return true;
}

}  // namespace screen_check
