// The floor: the choice screen drawn with direct SDL2 calls in the fewest
// steps, as the reference every kit figure is divided by. Everything is
// prepared once at start; a frame is clear, background, two boxes with their
// opacity, two texts, present.
#pragma once

// Opens the window and renderer (asked for the same way as the kit does),
// resolves the kit's font through fontconfig and prepares both pictures and
// both texts (UTF-8) as textures. Returns false after a line on stderr.
bool FloorStart(const char* label1, const char* label2);

// Draws and presents one frame with the two boxes at these opacities (0..255).
void FloorFrame(int opacity1, int opacity2);

struct SDL_Window;
SDL_Window* FloorWindow();

// The name of the SDL renderer in use ("software", "opengl", ...).
const char* FloorRendererName();

// Releases everything and shuts SDL down.
void FloorEnd();
