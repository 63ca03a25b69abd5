// The kit's own value types, shared by the core and every backend: a
// rectangle, a texture as a backend made it, and one recorded drawing
// operation.
#pragma once

#include <cstdint>
#include <type_traits>

struct Rect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
};

// A picture or a rendered text, made and destroyed by a backend. Its content
// never changes while it exists, so two operations naming the same texture
// at the same place draw the same pixels.
struct Texture {
  int width = 0;
  int height = 0;
  // For the compositor: 0xAARRGGBB words, straight (not premultiplied)
  // alpha, `width` words a row; allocated by the backend.
  uint32_t* pixels = nullptr;
};

// How an operation puts its pixels on the back screen.
enum class Blend : uint8_t {
  Clear,    // black over the target rectangle; no texture
  Copy,     // the texture's colours as they are, its alpha ignored
  Alpha,    // blended by the texture's own alpha times the opacity
  Opacity,  // the colours with their alpha ignored, blended at the opacity
};

// One drawing operation between two flips: the whole texture with its
// top-left at (target.x, target.y); target.w and target.h are its size.
//
// Operations are recorded, not drawn at once, so that the flip can tell
// which of them differ from the frame on screen: lists are compared with
// memcmp, so the struct has no padding (checked below) and every field is a
// value that decides pixels.
struct DrawOp {
  const Texture* texture = nullptr;
  Rect target{};
  Blend blend = Blend::Clear;
  uint8_t opacity = 255;   // 0..255
  uint8_t unused[6] = {};  // explicit, so no padding is left uninitialised
};
static_assert(std::has_unique_object_representations_v<DrawOp>,
              "DrawOp lists are compared with memcmp: no padding");
