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

// Colour value (as made by MakeColor) back to 8-bit channels.
SDL_Color ScreenDecodeColor(int value);
