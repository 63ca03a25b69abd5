// A preloaded library that times the steps of a program's start-up from
// inside its process, with not a line of the program or the kit changed:
// bench/startup_breakdown.sh runs the real practice_fixed with LD_PRELOAD
// naming this library. It wraps the library calls that open and close each
// step (a call from the program into SDL, FreeType, fontconfig, libspng or
// libc, and from SDL into libX11, goes through the dynamic linker, which
// finds these definitions first) and, once the first frame has been sent to
// the display, writes the steps, one "WALL<TAB>CPU<TAB>STEP" line each (ms of
// wall time, and of the process's CPU time), to the descriptor
// STARTUP_PROBE_FD and ends the process.
//
// Times count from STARTUP_PROBE_SPAWNED_AT, seconds since the epoch as
// bash's EPOCHREALTIME gives them, read just before the exec.
#include <dlfcn.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The calls timed. A call made more than once keeps its first few.
enum Mark {
  kMain,
  kSdlInit,
  kXOpenDisplay,
  kXOpenIm,
  kCreateWindow,
  kWindowSurface,
  kShowWindow,
  kFcInit,
  kFcFontSort,
  kOpenFont,    // FreeType opening the face (FT_Open_Face)
  kOpenBack,    // open() of back.png: where its load begins
  kOpenSelect,  // open() of select.png
  kDecode,
  kFirstPoll,  // the first SDL_PollEvent after select.png: the first frame begins
  kRenderText,  // FreeType rendering a glyph: the last one ends the labels' rasterising
  kPresent,
  kXcbConnect,  // the native kit's X connection
  kXcbMap,      // the native kit's window mapped: from here it waits for it to show
  kXcbPoll,     // the native kit's events read, once both pictures are open: the frame begins
  kMarkCount
};

constexpr int kCallsKept = 4;

// A moment of the start-up: wall time since the spawn, and the CPU time the
// process has used by then (all its threads; the CPU time is not lengthened
// by waiting for a core on a busy machine), both in ms.
struct Moment {
  double wall = -1;
  double cpu = -1;
};

Moment operator-(const Moment& a, const Moment& b) {
  return Moment{a.wall - b.wall, a.cpu - b.cpu};
}
Moment operator+(const Moment& a, const Moment& b) {
  return Moment{a.wall + b.wall, a.cpu + b.cpu};
}

struct Span {
  Moment begin[kCallsKept];
  Moment end[kCallsKept];
  Moment lastEnd;  // the end of the last call, however many there were
  int calls = 0;
};

struct Probe {
  double spawnedAt = 0;  // seconds since the epoch
  int fd = STDOUT_FILENO;
  bool done = false;
  Span spans[kMarkCount];
};

Probe probe;

double Seconds(clockid_t clock) {
  timespec now;
  clock_gettime(clock, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

Moment Now() {
  return Moment{(Seconds(CLOCK_REALTIME) - probe.spawnedAt) * 1e3,
                Seconds(CLOCK_PROCESS_CPUTIME_ID) * 1e3};
}

void Begin(Mark mark) {
  Span& span = probe.spans[mark];
  if (!probe.done && span.calls < kCallsKept) span.begin[span.calls] = Now();
  ++span.calls;
}

void End(Mark mark) {
  Span& span = probe.spans[mark];
  if (probe.done) return;
  span.lastEnd = Now();
  if (span.calls <= kCallsKept) span.end[span.calls - 1] = span.lastEnd;
}

bool Seen(Mark mark) {
  return probe.spans[mark].calls > 0;
}
Moment BeginOf(Mark mark, int call = 0) {
  return probe.spans[mark].begin[call];
}
Moment EndOf(Mark mark, int call = 0) {
  return probe.spans[mark].end[call];
}

Moment LastEndOf(Mark mark) {
  return probe.spans[mark].lastEnd;
}

// Time spent in all the kept calls of a mark.
Moment TimeIn(Mark mark) {
  const Span& span = probe.spans[mark];
  Moment total{0, 0};
  for (int i = 0; i < span.calls && i < kCallsKept; ++i)
    total = total + (span.end[i] - span.begin[i]);
  return total;
}

// The first kept call of a mark that began after a moment; -1 when none.
int CallAfter(Mark mark, const Moment& moment) {
  const Span& span = probe.spans[mark];
  for (int i = 0; i < span.calls && i < kCallsKept; ++i) {
    if (span.begin[i].wall >= moment.wall) return i;
  }
  return -1;
}

Moment CallTime(Mark mark, int call) {
  return call >= 0 ? EndOf(mark, call) - BeginOf(mark, call) : Moment{};
}

void Say(const Moment& time, const char* step) {
  char line[200];
  const int length =
      std::snprintf(line, sizeof line, "%.3f\t%.3f\t%s\n", time.wall, time.cpu, step);
  (void)!write(probe.fd, line, size_t(length));
}

// The steps, each from the end of the one before; "of which" lines are
// parts of the step above them.
[[noreturn]] void ReportAndEnd() {
  probe.done = true;
  const Moment spawn{0, 0};
  const Moment firstFrame = Seen(kFirstPoll) ? BeginOf(kFirstPoll) : BeginOf(kRenderText);
  const struct {
    const char* step;
    Moment from, to;
  } steps[] = {
      {"process start: exec, loading and linking the libraries, their initialisers", spawn,
       BeginOf(kMain)},
      {"the kit before the video: descriptors, signals, the start-up watch, the Wayland check",
       BeginOf(kMain), BeginOf(kSdlInit)},
      {"SDL's video start and the X display (SDL_Init)", BeginOf(kSdlInit), EndOf(kSdlInit)},
      {"the window (SDL_CreateWindow)", EndOf(kSdlInit), EndOf(kCreateWindow)},
      {"the back screen: the path chosen, the window's framebuffer (XShm)", EndOf(kCreateWindow),
       EndOf(kWindowSurface)},
      {"the window's icon decoded, the window shown", EndOf(kWindowSurface), EndOf(kShowWindow)},
      {"fontconfig's configuration and cache files (FcInit)", EndOf(kShowWindow), EndOf(kFcInit)},
      {"fontconfig's sorted list of faces (FcFontSort)", EndOf(kFcInit), EndOf(kFcFontSort)},
      {"the face chosen, mapped and opened (FreeType), the rest of InitKit", EndOf(kFcFontSort),
       BeginOf(kOpenBack)},
      {"the background picture (back.png, 800 x 600)", BeginOf(kOpenBack), BeginOf(kOpenSelect)},
      {"the box picture (select.png, 700 x 50)", BeginOf(kOpenSelect), firstFrame},
      {"the first frame: events, the two labels rasterised (FT_Render_Glyph)", firstFrame,
       LastEndOf(kRenderText)},
      {"the first frame composed into the back screen and copied to the framebuffer",
       LastEndOf(kRenderText), BeginOf(kPresent)},
      {"the first frame sent to the X server (SDL_UpdateWindowSurfaceRects)", BeginOf(kPresent),
       EndOf(kPresent)},
  };
  // The native kit (platform/x11): its own connection, no SDL. The font
  // is chosen with fontconfig on a thread of its own from the kit's start,
  // beside the display's steps (its times are told after the steps); the
  // pictures are loaded in the program's order, and the first frame
  // begins with the first events read once both are open.
  const Moment firstPicture =
      BeginOf(kOpenBack).wall < BeginOf(kOpenSelect).wall ? BeginOf(kOpenBack)
                                                           : BeginOf(kOpenSelect);
  const Moment nativeFrame = Seen(kXcbPoll) ? BeginOf(kXcbPoll) : BeginOf(kPresent);
  const bool labels = Seen(kRenderText) && BeginOf(kRenderText).wall >= nativeFrame.wall;
  const Moment labelsEnd = labels ? LastEndOf(kRenderText) : nativeFrame;
  const struct {
    const char* step;
    Moment from, to;
  } nativeSteps[] = {
      {"process start: exec, loading and linking the libraries, their initialisers", spawn,
       BeginOf(kMain)},
      {"the kit before the display: descriptors, signals, the font's thread begun", BeginOf(kMain),
       BeginOf(kXcbConnect)},
      {"the X connection (xcb_connect)", BeginOf(kXcbConnect), EndOf(kXcbConnect)},
      {"the server asked, the window made, its identity and icon (to xcb_map_window)",
       EndOf(kXcbConnect), BeginOf(kXcbMap)},
      {"the window shown (mapped, its focus), the font's choice waited for", BeginOf(kXcbMap),
       BeginOf(kOpenFont)},
      {"the face opened (FreeType), the rest of InitKit", BeginOf(kOpenFont), firstPicture},
      {"the pictures (select.png and back.png, in the program's order)", firstPicture, nativeFrame},
      {"the first frame: the labels rasterised (FT_Render_Glyph), when it has any", nativeFrame,
       labelsEnd},
      {"the first frame composed into the back screen", labelsEnd, BeginOf(kPresent)},
      {"the first frame sent to the X server and taken (put, flushed, a round trip)",
       BeginOf(kPresent), EndOf(kPresent)},
  };
  if (Seen(kXcbConnect) && !Seen(kSdlInit)) {
    for (const auto& step : nativeSteps) Say(step.to - step.from, step.step);
    Say(EndOf(kPresent), "total: spawn to the first frame presented");
    Say(TimeIn(kFcInit), "on the font's thread: fontconfig's configuration and cache files (FcInit)");
    Say(TimeIn(kFcFontSort), "on the font's thread: fontconfig's sorted list of faces (FcFontSort)");
    Say(EndOf(kFcFontSort) - BeginOf(kMain),
        "on the font's thread: from the kit's start to the choice made (FcFontSort's end)");
    Say(TimeIn(kOpenFont), "of the face: FreeType opening it (FT_Open_Face)");
    Say(CallTime(kDecode, CallAfter(kDecode, BeginOf(kOpenBack))),
        "of back.png: libspng's decoding (spng_decode_image)");
    Say(CallTime(kDecode, CallAfter(kDecode, BeginOf(kOpenSelect))),
        "of select.png: libspng's decoding (spng_decode_image)");
    _exit(0);
  }
  for (const auto& step : steps) Say(step.to - step.from, step.step);
  Say(EndOf(kPresent), "total: spawn to the first frame presented");
  Say(TimeIn(kXOpenDisplay), "of SDL_Init: the X connections (XOpenDisplay)");
  Say(TimeIn(kXOpenIm), "of SDL_Init: the input method (XOpenIM: the locale's compose table)");
  Say(TimeIn(kOpenFont), "of the face: FreeType opening it (FT_Open_Face)");
  Say(CallTime(kDecode, CallAfter(kDecode, BeginOf(kOpenBack))),
      "of back.png: libspng's decoding (spng_decode_image)");
  Say(CallTime(kDecode, CallAfter(kDecode, BeginOf(kOpenSelect))),
      "of select.png: libspng's decoding (spng_decode_image)");
  _exit(0);
}

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// The call of `name` with its mark around it.
#define TIMED(mark, name, Type, ...)         \
  static const auto next = Next<Type>(name); \
  Begin(mark);                               \
  auto returned = next(__VA_ARGS__);         \
  End(mark);                                 \
  return returned

using MainFunction = int (*)(int, char**, char**);
MainFunction programMain = nullptr;

int TimedMain(int argc, char** argv, char** env) {
  Begin(kMain);
  End(kMain);
  return programMain(argc, argv, env);
}

bool EndsWith(const char* text, const char* tail) {
  const size_t length = std::strlen(text), tailLength = std::strlen(tail);
  return length >= tailLength && std::strcmp(text + length - tailLength, tail) == 0;
}

}  // namespace

extern "C" {

__attribute__((constructor)) void StartupProbeStart() {
  const char* spawned = std::getenv("STARTUP_PROBE_SPAWNED_AT");
  const char* fd = std::getenv("STARTUP_PROBE_FD");
  probe.spawnedAt = spawned ? std::atof(spawned) : Seconds(CLOCK_REALTIME);
  if (fd) probe.fd = std::atoi(fd);
}

// The program's entry, reached once the dynamic linker has loaded and
// linked every library and run their initialisers.
int __libc_start_main(MainFunction main, int argc, char** argv, void (*init)(), void (*fini)(),
                      void (*rtldFini)(), void* stackEnd) {
  using Start = int (*)(MainFunction, int, char**, void (*)(), void (*)(), void (*)(), void*);
  static const auto next = Next<Start>("__libc_start_main");
  programMain = main;
  return next(TimedMain, argc, argv, init, fini, rtldFini, stackEnd);
}

int SDL_Init(unsigned flags) {
  TIMED(kSdlInit, "SDL_Init", int (*)(unsigned), flags);
}

void* XOpenDisplay(const char* name) {
  TIMED(kXOpenDisplay, "XOpenDisplay", void* (*)(const char*), name);
}

void* XOpenIM(void* display, void* database, char* name, char* className) {
  TIMED(kXOpenIm, "XOpenIM", void* (*)(void*, void*, char*, char*), display, database, name,
        className);
}

void* SDL_CreateWindow(const char* title, int x, int y, int w, int h, unsigned flags) {
  TIMED(kCreateWindow, "SDL_CreateWindow", void* (*)(const char*, int, int, int, int, unsigned),
        title, x, y, w, h, flags);
}

void* SDL_GetWindowSurface(void* window) {
  TIMED(kWindowSurface, "SDL_GetWindowSurface", void* (*)(void*), window);
}

void SDL_ShowWindow(void* window) {
  static const auto next = Next<void (*)(void*)>("SDL_ShowWindow");
  Begin(kShowWindow);
  next(window);
  End(kShowWindow);
}

int FcInit() {
  TIMED(kFcInit, "FcInit", int (*)());
}

void* FcFontSort(void* config, void* pattern, int trim, void** charset, int* result) {
  TIMED(kFcFontSort, "FcFontSort", void* (*)(void*, void*, int, void**, int*), config, pattern,
        trim, charset, result);
}

int FT_Open_Face(void* library, const void* args, long index, void** face) {
  TIMED(kOpenFont, "FT_Open_Face", int (*)(void*, const void*, long, void**), library, args, index,
        face);
}

int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list args;
    va_start(args, flags);
    mode = va_arg(args, mode_t);
    va_end(args);
  }
  static const auto next = Next<int (*)(const char*, int, ...)>("open");
  if (EndsWith(path, "/back.png")) Begin(kOpenBack);
  if (EndsWith(path, "/select.png")) Begin(kOpenSelect);
  return next(path, flags, mode);
}

int spng_decode_image(void* context, void* out, size_t length, int format, int flags) {
  TIMED(kDecode, "spng_decode_image", int (*)(void*, void*, size_t, int, int), context, out, length,
        format, flags);
}

int SDL_PollEvent(void* event) {
  static const auto next = Next<int (*)(void*)>("SDL_PollEvent");
  if (Seen(kOpenSelect) && !Seen(kFirstPoll)) Begin(kFirstPoll);
  return next(event);
}

int FT_Render_Glyph(void* slot, int mode) {
  TIMED(kRenderText, "FT_Render_Glyph", int (*)(void*, int), slot, mode);
}

// The first frame is presented once the window's framebuffer has been sent
// (SDL waits for the X server to take it before it returns).
int SDL_UpdateWindowSurfaceRects(void* window, const void* rects, int count) {
  static const auto next = Next<int (*)(void*, const void*, int)>("SDL_UpdateWindowSurfaceRects");
  Begin(kPresent);
  next(window, rects, count);
  End(kPresent);
  ReportAndEnd();
}

int SDL_UpdateWindowSurface(void* window) {
  static const auto next = Next<int (*)(void*)>("SDL_UpdateWindowSurface");
  Begin(kPresent);
  next(window);
  End(kPresent);
  ReportAndEnd();
}

// The native kit: the connection, the window mapped, and the first image
// put (SDL's libX11 goes through xcb too: these mark nothing once SDL_Init
// has been seen). The frame is presented once the requests are flushed and the server
// has answered a request sent after them (as SDL's XSync after its put).
void* xcb_connect(const char* display, int* screen) {
  TIMED(kXcbConnect, "xcb_connect", void* (*)(const char*, int*), display, screen);
}

struct XcbCookie {
  unsigned int sequence;
};

XcbCookie xcb_map_window(void* connection, uint32_t window) {
  TIMED(kXcbMap, "xcb_map_window", XcbCookie (*)(void*, uint32_t), connection, window);
}

void* xcb_poll_for_event(void* connection) {
  static const auto next = Next<void* (*)(void*)>("xcb_poll_for_event");
  if (Seen(kOpenBack) && Seen(kOpenSelect) && !Seen(kXcbPoll)) Begin(kXcbPoll);
  return next(connection);
}

XcbCookie xcb_shm_put_image(void* c, uint32_t drawable, uint32_t gc, uint16_t totalWidth,
                            uint16_t totalHeight, uint16_t srcX, uint16_t srcY, uint16_t srcWidth,
                            uint16_t srcHeight, int16_t dstX, int16_t dstY, uint8_t depth,
                            uint8_t format, uint8_t sendEvent, uint32_t segment, uint32_t offset) {
  static const auto next =
      Next<XcbCookie (*)(void*, uint32_t, uint32_t, uint16_t, uint16_t, uint16_t, uint16_t,
                         uint16_t, uint16_t, int16_t, int16_t, uint8_t, uint8_t, uint8_t, uint32_t,
                         uint32_t)>("xcb_shm_put_image");
  if (!Seen(kSdlInit) && !Seen(kPresent)) Begin(kPresent);
  return next(c, drawable, gc, totalWidth, totalHeight, srcX, srcY, srcWidth, srcHeight, dstX,
              dstY, depth, format, sendEvent, segment, offset);
}

XcbCookie xcb_put_image(void* c, uint8_t format, uint32_t drawable, uint32_t gc, uint16_t width,
                        uint16_t height, int16_t dstX, int16_t dstY, uint8_t leftPad, uint8_t depth,
                        uint32_t length, const uint8_t* data) {
  static const auto next =
      Next<XcbCookie (*)(void*, uint8_t, uint32_t, uint32_t, uint16_t, uint16_t, int16_t, int16_t,
                         uint8_t, uint8_t, uint32_t, const uint8_t*)>("xcb_put_image");
  if (!Seen(kSdlInit) && !Seen(kPresent)) Begin(kPresent);
  return next(c, format, drawable, gc, width, height, dstX, dstY, leftPad, depth, length, data);
}

int xcb_flush(void* c) {
  static const auto next = Next<int (*)(void*)>("xcb_flush");
  const int flushed = next(c);
  if (!Seen(kSdlInit) && Seen(kPresent) && !probe.done) {
    static const auto ask = Next<XcbCookie (*)(void*)>("xcb_get_input_focus");
    static const auto answer =
        Next<void* (*)(void*, XcbCookie, void**)>("xcb_get_input_focus_reply");
    std::free(answer(c, ask(c), nullptr));
    End(kPresent);
    ReportAndEnd();
  }
  return flushed;
}

}  // extern "C"
