// The page's side of the web kit (kit_library.js), as the C++ hooks call
// it, and the backend's own modules' starts and ends.
//
// The web kit changes nothing outside its page: it adds listeners to the
// page, the document and the canvas, which EndKit removes. There are no
// descriptors, signals or full screen of the process's own to change.
#pragma once

#include <cstdint>

extern "C" {
// The canvas <canvas id="screen">: 1 with WebGL2, 2 with a 2D canvas, 0
// without either.
int kit_screen_start(int width, int height);
void kit_screen_end();
void kit_screen_size(int* width, int* height);
void kit_screen_place(int x, int y, int width, int height, int nearest);
void kit_screen_upload(const uint32_t* pixels, int pitch, int x, int y, int width, int height);
void kit_screen_show(int bars);

// The page's events, queued until the pump takes them.
enum WebEvent {
  kWebNone = 0,
  kWebKey = 1,
  kWebFocus = 2,
  kWebContentLost = 3,
  kWebResized = 4,
  kWebQuit = 5,
};
void kit_events_start();
void kit_events_end();
int kit_next_event(int* value);
int kit_pointer(int* x, int* y);
void kit_show_cursor(int show);
// The program suspended (ASYNCIFY) until the browser's next animation
// frame; until an event is queued or `ms` have passed.
void kit_wait_frame();
void kit_wait_event(int ms);
}

struct KitConfig;
bool BackScreenStart(const KitConfig& config);
void BackScreenEnd();
