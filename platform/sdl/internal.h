// Shared between the SDL kit's modules: screen, pictures, text and input.
// Nothing here is seen by the programs.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

// One drawing operation between two flips. Operations are recorded, not drawn
// at once, so that the flip can tell whether the frame differs from the one
// already on screen. POD with no padding gaps left uninitialised: lists are
// compared with memcmp.
enum class OpKind : uint8_t { Clear, Picture, Text };
struct DrawOp {
  OpKind kind = OpKind::Clear;
  uint8_t blend = 0;        // kBlendNone or kBlendAlpha
  uint8_t alpha = 255;      // blend parameter after clamping
  uint8_t transparent = 0;  // pictures: honour the picture's alpha
  int32_t x = 0;
  int32_t y = 0;
  int32_t id = 0;         // picture handle or text cache slot
  uint32_t version = 0;   // text cache slot's version, so a reused slot differs
};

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
void ProcessHook(const char* videoDriver);  // after SDL_Init: SIGHUP, a lost X display
void ProcessEnd();                     // before SDL_Quit
int DisplayDepth();                    // bits a pixel of the X display; 0 when unknown

// Screen (screen.cpp).
SDL_Window* ScreenWindow();
SDL_Renderer* ScreenRenderer();
bool ScreenReady();              // initialised and not ended
void ScreenRecord(DrawOp op);    // adds blend state, stores or draws at once on overflow
void ScreenInvalidate();         // the window must be redrawn at the next flip
void ScreenResized();            // the window has another size: place the drawing area anew
void ScreenPrepareTexture(SDL_Texture* texture);  // filtering for the drawing area's scale
bool ScreenInvalid();            // exposed, restored or resized since the last present
void ScreenRepaint();            // presents the frame on screen again (while paused)
void ScreenDrawPending();        // draws the recorded operations now; the rest of the frame at once
int ScreenWidth();
int ScreenHeight();

// Window identity (identity.cpp).
void SetWindowClass(const char* name);  // before SDL_Init
void SetWindowIcon(SDL_Window* window);  // prints a line and goes on when it cannot

// Pictures (picture.cpp).
void PicturesEnd();
void PictureRender(const DrawOp& op);

// Text (text.cpp).
bool TextInit();
void TextEnd();
void TextRender(const DrawOp& op);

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
