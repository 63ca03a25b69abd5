// Shared between the SDL kit's modules: screen, pictures, text and input.
// Nothing here is seen by the programs.
//
// Data flows one way: pictures, text and input call the screen; the screen
// calls SDL. A drawing operation is resolved when it is recorded (in
// picture.cpp or text.cpp) into everything drawing needs, so the screen
// draws it without asking the module that made it.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <type_traits>

// One drawing operation between two flips, ready to draw: copy `source` of
// `texture` to `target` on the back screen with this blend mode and alpha
// modulation. A null texture fills the back screen with black.
//
// Operations are recorded, not drawn at once, so that the flip can tell
// which of them differ from the frame on screen: lists are compared with
// memcmp, so the struct has no padding (checked below) and every field is a
// value that decides pixels. Text colour is part of the text's texture, so no
// operation needs a colour modulation.
struct DrawOp {
  SDL_Texture* texture = nullptr;
  SDL_Rect source{};
  SDL_Rect target{};
  uint8_t blend = SDL_BLENDMODE_NONE;  // SDL_BLENDMODE_NONE or SDL_BLENDMODE_BLEND
  uint8_t alpha = 255;                 // the texture's alpha modulation
  uint8_t unused[6] = {};              // explicit, so no padding is left uninitialised
};
static_assert(std::has_unique_object_representations_v<DrawOp>,
              "DrawOp lists are compared with memcmp: no padding");

// Prints one line on standard error, prefixed with "kit: ".
void KitError(const char* format, ...) SDL_PRINTF_VARARG_FUNC(1);

// Some libraries print their own complaints on standard error (libpng on a
// damaged file, Xlib when the display refuses us). Their output is caught
// between these two calls (process.cpp), so that a failure shows as the
// kit's one line; EndStderrCapture returns the first line caught (empty when
// none), for the kit's line to quote. A capture holds a few kilobytes at
// most: the rest of a flood is dropped, and no writer ever blocks.
struct StderrCapture {
  int savedFd = -1;
  int readFd = -1;  // the pipe standard error writes into meanwhile
};
StderrCapture BeginStderrCapture();
void EndStderrCapture(StderrCapture& capture, char* firstLine, size_t size);

// Process (process.cpp).
void ProcessPrepare();                 // first in InitKit: descriptors 0-2, SIGPIPE
void ProcessHook(const char* videoDriver, SDL_Window* window);  // after SDL_Init and the
                                       // window: SIGHUP, a lost X display, the connection
void ProcessEnd();                     // before SDL_Quit
int DisplayDepth();                    // bits a pixel of the X display; 0 when unknown
// Waits on the X display connection itself until it has something to read,
// a signal arrives or timeoutMs pass (a paused ProcessMessage). False at once
// where there is no X connection: the caller then waits through SDL.
bool WaitOnDisplay(int timeoutMs);

// Render path (render_path.cpp): SDL's renderer on a GPU with vsync, or
// the software renderer on the window's own framebuffer with damage
// rectangles. Chosen once the window exists; the table is in render_path.cpp.
enum class RenderPath { Lean, Accelerated };
RenderPath ChooseRenderPath(SDL_Window* window);

// Screen (screen.cpp).
SDL_Window* ScreenWindow();
SDL_Renderer* ScreenRenderer();
bool ScreenReady();  // initialised and not ended
// The blend mode and parameter SetBlendMode set, for resolving an operation.
struct BlendState {
  int mode;   // kBlendNone or kBlendAlpha
  int alpha;  // 0..255; 255 under kBlendNone
};
BlendState ScreenBlend();
void ScreenRecord(const DrawOp& op);  // stored for the flip, or drawn at once on overflow
// Called before a texture is destroyed: operations still waiting to be drawn
// with it are drawn now, and the frame on screen no longer counts as known
// (its list names the texture).
void ScreenReleaseTexture(SDL_Texture* texture);
void ScreenInvalidate();  // the window must be redrawn whole at the next flip
void ScreenResized();     // the window has another size: place the drawing area anew
bool ScreenInvalid();     // exposed, restored or resized since the last present
// Shows the last presented frame again, whole (the window exposed while the
// loop is paused).
void ScreenRepaint();
int ScreenWidth();
int ScreenHeight();

// Window identity (identity.cpp).
void SetWindowClass(const char* name);  // before SDL_Init
void SetWindowIcon(SDL_Window* window);  // prints a line and goes on when it cannot

// Pictures (picture.cpp).
void PicturesEnd();

// Text (text.cpp).
bool TextInit();
void TextEnd();

// Input (input.cpp).
void InputInit();
void InputEnd();

// Whether SDL is about to start on a Wayland compositor that offers no seat,
// on which SDL 2.26 crashes (wayland_check.cpp).
bool WaylandHasNoSeat();

// View (view.cpp): where the drawing area lies in a window of another size.
struct DrawingAreaPlace {
  SDL_Rect rect{0, 0, 0, 0};  // in window pixels; the rest of the window is black
  bool whole = true;          // scaled by a whole number (nearest-pixel) or smoothly
};
// The drawing area fitted into a window: aspect kept, centred, scaled by a
// whole number when that comes close to the full fit, else by the full fit.
DrawingAreaPlace FitDrawingArea(int windowWidth, int windowHeight, int areaWidth, int areaHeight);
void ViewResize(int windowWidth, int windowHeight, int areaWidth, int areaHeight);
const DrawingAreaPlace& ViewPlace();
bool ViewOneToOne();  // the drawing area fills the window pixel for pixel
// Window pixel to drawing-area pixel; outside the drawing area over a bar.
void ViewWindowToArea(int windowX, int windowY, int* areaX, int* areaY);
void ViewEnd();

// Colour value (as made by MakeColor) back to 8-bit channels.
SDL_Color ScreenDecodeColor(int value);
