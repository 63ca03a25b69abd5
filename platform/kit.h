// The game kit's operations, as the programs call them.
//
// Every operation returns an int: 0 for success and -1 for failure, unless
// its comment says otherwise; callers may ignore the result. A failure prints
// one line on standard error, "kit: " and what failed and why, once: a
// failure that would repeat frame after frame is not said again (drawing a
// picture whose load failed, which the load said; text when InitKit found no
// font, which InitKit said; an unknown picture handle after its first time;
// a text that could not be rasterised, after its first time).
// Positions are pixels of the 800 x 600 drawing area, origin top-left, x to
// the right and y downwards.
//
// EndKit puts everything back as it was before InitKit, except what the
// configuration calls (ChangeWindowMode, SetScreenMode) set: that stays for
// the next InitKit. The font size, the cursor's visibility and the blend
// mode return to their defaults. What a platform's kit changes in the
// process besides (signal dispositions, error modes, environment variables,
// standard descriptors) and what EndKit restores of it is said in that
// backend's own header: unix/process.h, kit_win32.h, web.h.
#pragma once

// Draw targets.
inline constexpr int kBackScreen = -2;  // off-screen buffer that the flip shows

// Blend modes for SetBlendMode.
// Full opacity; the parameter is ignored. A picture drawn with transparent 1
// still shows through where its own pixels are transparent (its alpha is
// honoured, as at full opacity under kBlendAlpha); with transparent 0 it is
// copied as it is. Text is drawn at full opacity.
inline constexpr int kBlendNone = 0;
inline constexpr int kBlendAlpha = 1;  // alpha blending at parameter/255 opacity

// Key codes: PC keyboard scan codes, set 1.
inline constexpr int kKeyEscape = 1;
inline constexpr int kKeyF1 = 59;
inline constexpr int kKeyF2 = 60;

// Configuration, before InitKit.

// 1: a window on the desktop; 0: full screen, a borderless window over the
// monitor at the desktop's mode. Honoured by InitKit on the desktop
// platforms; in a browser the back screen is placed on its page the same way
// whichever is set (the page has no full screen of its own).
int ChangeWindowMode(int windowed);
// Size of the drawing area (1..16384 a side) and colour depth of colour values
// (16 or 32). The refresh rate is accepted and not used: full screen keeps the
// desktop's display mode, and FlipScreen follows the display's own rate.
int SetScreenMode(int width, int height, int colorBits, int refreshRate);

// Lifecycle.

// Creates and shows the window titled with the program's name, readies drawing, text and input.
// Returns -1 (with a line on stderr) when there is no display, or no window
// or renderer can be made. Without a font, or without the window's icon, it
// says so in a line and succeeds: the kit then runs without text (DrawString
// returns -1) or without the icon.
int InitKit();
// Releases every picture, text, the font and the window and shuts the kit down;
// what it resets is said at the top of this file. -1 when not initialised.
int EndKit();

// Drawing. Loading, clearing, drawing, flipping, ProcessMessage and
// GetMousePosition before InitKit or after EndKit fail, each with its line
// ("...: the kit is not initialised"). IsKeyDown then answers 0 without a
// line: no key is down, which is no failure.

// Points drawing at a target; only kBackScreen is supported.
int SetDrawTarget(int target);
// Fills the whole draw target with black.
int ClearDrawTarget();
// Mode kBlendNone or kBlendAlpha; parameter clamped to 0..255. Stays until the next call.
int SetBlendMode(int mode, int param);
// Shows the back screen in the window, paced to the display's refresh rate.
int FlipScreen();

// Colour value of an 8-bit red, green, blue in the screen's format, the colour
// depth SetScreenMode set: RGB565 at 16 bits (white is 0xFFFF, the default),
// 0xRRGGBB at 32 (white is 0xFFFFFF). Channels are clamped to 0..255.
int MakeColor(int red, int green, int blue);

// Pictures.

// Reads and decodes a picture file (PNG, with or without alpha). Returns its handle
// (0 or more), or -1 when the file is missing, too large or can't be decoded.
// `storage` selects the kit's storage for the picture; only 0 is used. The picture
// stays loaded until EndKit.
int LoadPicture(const char* path, int storage);
// Draws the whole picture with its top-left at (x, y) under the current blend mode.
// transparent 1 honours the picture's own alpha, 0 draws it opaque.
// An invalid or unknown handle draws nothing and returns -1.
int DrawPicture(int x, int y, int handle, int transparent);

// Text.

// Size in pixels of the default font (16 unless changed); before or after InitKit.
int SetFontSize(int size);
// Draws zero-terminated code-page-932 text with its top-left at (x, y) in the given
// colour value, at the current blend mode's opacity. The edge colour has no
// effect with the default font. An empty text draws nothing and succeeds.
int DrawString(int x, int y, const char* text, int color, int edgeColor);

// Input.

// Handles pending window messages. Returns 0 while the program should go on and -1
// once the window has been closed or the process asked to quit (from then on).
// While the window is inactive it blocks, without using CPU, until it is active
// again or closed.
int ProcessMessage();
// 1 while the key (scan code) was down at the last ProcessMessage, or went
// down while that ProcessMessage handled its messages (a tap pressed and
// released within one frame reads as down for that frame); else 0. 0,
// silently, for a code outside 0..255 and before InitKit.
int IsKeyDown(int keyCode);
// 1: the system pointer stays visible over the window (the default); 0: hidden.
// Before or after InitKit.
int ShowMouseCursor(int show);
// Stores the pointer position in drawing-area pixels. Outside the window the values
// lie outside 0..799 x 0..599 (-1, -1 when the true position is unknown).
int GetMousePosition(int* x, int* y);
