// SDL's video and the window (see window.h).
//
// Desktop shells match a window's class (WM_CLASS on X11, the app id on
// Wayland) with the StartupWMClass of a desktop entry to group the window
// under that entry's menu item and icon. The class is the program's name,
// as the title is; the installed entries say the same. The icon is the
// 64 x 64 application icon, built into the kit (generated/window_icon.cpp),
// so that no installed file is needed to find it.
#include "window.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/log.h"
#include "core/scale.h"
#include "unix/picture.h"
#include "unix/process.h"
#include "start_watch.h"
#include "x11.h"

extern const unsigned char kWindowIcon[];
extern const unsigned long kWindowIconSize;

namespace {

// SDL 2.26 reads these from the environment when its video starts; by
// default it takes the executable's file name, which a link or a renamed
// copy would change. A value the user set wins.
constexpr const char* kClassVariables[] = {"SDL_VIDEO_X11_WMCLASS", "SDL_VIDEO_WAYLAND_WMCLASS"};

// SDL opens an X input method when its video starts, for text input, and
// libX11's own input method then reads the locale's whole compose table:
// for a UTF-8 locale some 6000 sequences, a 500 kB file read a character at
// a time, 8 ms, and twice that with a second thread running (the start-up
// watch's), since each character read then takes the stream's lock. The
// programs read keys, never text: while SDL starts, the table it is given
// (Compose(5): XCOMPOSEFILE) is an empty one. What the user set is put back
// once SDL has started.
constexpr const char* kComposeVariable = "XCOMPOSEFILE";
constexpr const char* kEmptyComposeTable = "/dev/null";

struct Video {
  bool classSet[2] = {};  // set by the kit, so unset again at the end
};

Video video;

// The program's own name titles the window, as the kit's default title.
const char* ProgramName() {
#ifdef __GLIBC__
  if (program_invocation_short_name && *program_invocation_short_name) {
    return program_invocation_short_name;
  }
#endif
  return "practice";
}

void SetWindowClass(const char* name) {
  for (int i = 0; i < 2; ++i) {
    const char* set = std::getenv(kClassVariables[i]);
    if (set && *set) continue;
    video.classSet[i] = setenv(kClassVariables[i], name, 1) == 0;
  }
}

void UnsetWindowClass() {
  for (int i = 0; i < 2; ++i) {
    if (video.classSet[i]) unsetenv(kClassVariables[i]);
    video.classSet[i] = false;
  }
}

// A variable of the environment as it was before the kit set it.
struct SavedVariable {
  bool set = false;
  std::string value;
};

// The compose table SDL's video start reads set to the empty one, the
// user's own kept; false when it cannot be set.
bool SkipComposeTable(SavedVariable* saved) {
  const char* value = std::getenv(kComposeVariable);
  *saved = SavedVariable{value != nullptr, value ? value : ""};
  return setenv(kComposeVariable, kEmptyComposeTable, 1) == 0;
}

void RestoreComposeTable(const SavedVariable& saved) {
  if (saved.set) {
    setenv(kComposeVariable, saved.value.c_str(), 1);
  } else {
    unsetenv(kComposeVariable);
  }
}

// SDL falls back to its offscreen or dummy driver when no display can be
// opened; that window is invisible and would run forever unseen. Accept those
// drivers only when the user asked for them by name.
bool DisplayMissing(const char* driver) {
  if (!driver) return true;
  if (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0) return false;
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  return !(asked && std::strstr(asked, driver));
}

// SDL fell back to a headless driver: say why there is no display. When
// DISPLAY names one that refused us, Xlib's own reason (e.g. "Authorization
// required, but no authorization protocol specified") is the first line
// caught on standard error during SDL_Init: SDL tries X11 first. When no X
// server answers, Xlib says nothing, and what comes first is libwayland's
// complaint from SDL's next try, which is not the reason.
void ReportNoDisplay(const char* driver, const char* said, bool noDescriptor) {
  if (said && std::strstr(said, "XDG_RUNTIME_DIR")) said = nullptr;
  const char* display = SDL_getenv("DISPLAY");
  if (noDescriptor && display && *display) {
    // The connection, or the authority file it needs, could not be opened:
    // whatever the X library said then (that no authorisation was given)
    // followed from it.
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    KitError(
        "no display: cannot open '%s': no file descriptor is free (%s; the process may "
        "have %llu open)",
        display, std::strerror(EMFILE), static_cast<unsigned long long>(limit.rlim_cur));
  } else if (!display || !*display) {
    KitError("no display: DISPLAY is not set, and SDL could only use its '%s' video driver",
             driver ? driver : "none");
  } else if (said && *said) {
    KitError("no display: cannot open '%s': %s", display, said);
  } else {
    KitError(
        "no display: cannot open '%s' (no X server answers there); SDL could only use its "
        "'%s' video driver",
        display, driver ? driver : "none");
  }
}

void SetWindowIcon(SDL_Window* window) {
  DecodedPicture icon;
  if (!DecodeBuiltInPng(kWindowIcon, kWindowIconSize, "the window's icon", &icon)) return;
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
      icon.pixels, icon.width, icon.height, 32, icon.width * 4, SDL_PIXELFORMAT_RGBA32);
  if (surface) {
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
  } else {
    KitError("cannot set the window's icon: %s", SDL_GetError());
  }
  std::free(icon.pixels);
}

}  // namespace

bool StartVideo() {
  SetWindowClass(ProgramName());
  StderrCapture capture = BeginStderrCapture();
  SavedVariable compose;
  const bool composeSkipped = SkipComposeTable(&compose);
  errno = 0;
  const int started = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  const bool noDescriptor = errno == EMFILE || ProcessOutOfDescriptors();
  if (composeSkipped) RestoreComposeTable(compose);
  char said[256];
  EndStderrCapture(capture, said, sizeof said);
  if (started != 0) {
    StartWatchEndIfLost();
    KitError("cannot start video: %s%s", SDL_GetError(),
             noDescriptor ? " (no file descriptor is free: Too many open files)" : "");
    UnsetWindowClass();
    return false;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  if (DisplayMissing(driver)) {
    StartWatchEndIfLost();
    ReportNoDisplay(driver, said, noDescriptor);
    StopVideo();
    return false;
  }
  return true;
}

void StopVideo() {
  SDL_Quit();
  UnsetWindowClass();
}

SDL_Window* OpenWindow(const KitConfig& config) {
  // Hidden until the renderer exists: an OpenGL renderer makes SDL replace
  // the window, which would otherwise flash up and be swapped at start-up.
  // On Wayland, high-DPI gives a buffer of the output's scale (1600 x 1200
  // for a window of 800 x 600 at scale 2) rather than one the compositor
  // stretches; X11 has no such thing in SDL 2.26 (see SizeForDesktopScale).
  Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI;
  if (!config.windowed) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_Window* window = SDL_CreateWindow(ProgramName(), SDL_WINDOWPOS_CENTERED,
                                        SDL_WINDOWPOS_CENTERED, config.width, config.height, flags);
  if (!window) {
    StartWatchEndIfLost();
    KitError("cannot create the window: %s", SDL_GetError());
  }
  return window;
}

// On X11 a window's size is in the screen's pixels, and SDL 2.26 knows no
// desktop scale there: the kit reads it as GTK and Qt do (GDK_SCALE, else
// Xft.dpi) and sizes the window, still hidden, before a renderer is made
// for it. Its size hints follow (SDL keeps minimum = maximum for a window
// that is not resizable). Full screen takes the screen's size anyway.
void SizeForDesktopScale(SDL_Window* window, const KitConfig& config) {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!config.windowed || !driver || std::strcmp(driver, "x11") != 0) return;
  const double scale = DesktopScaleOfX(std::getenv("GDK_SCALE"), X11Resources());
  if (scale == 1) return;
  const int display = SDL_GetWindowDisplayIndex(window);
  SDL_Rect work{0, 0, 0, 0};
  if (display < 0 || SDL_GetDisplayUsableBounds(display, &work) != 0) work = SDL_Rect{0, 0, 0, 0};
  int width = config.width, height = config.height;
  WindowSizeForScale(scale, config.width, config.height, work.w, work.h, &width, &height);
  if (width == config.width && height == config.height) return;
  SDL_SetWindowSize(window, width, height);
}

void ShowWindow(SDL_Window* window, const KitConfig& config) {
  SetWindowIcon(window);
  // Sized for the desktop's scale, the window is centred again for that
  // size: made anew for an OpenGL renderer, it keeps the place it had at
  // the drawing area's size.
  int width = 0, height = 0;
  SDL_GetWindowSize(window, &width, &height);
  if (config.windowed && (width != config.width || height != config.height)) {
    const int display = SDL_GetWindowDisplayIndex(window);
    const int centred = SDL_WINDOWPOS_CENTERED_DISPLAY(display < 0 ? 0 : display);
    SDL_SetWindowPosition(window, centred, centred);
  }
  SDL_ShowWindow(window);
  // A key held as the window gets the focus is down in the first frame.
  X11AwaitShown();
  // A fixed size, said the way xdg-shell understands it (a minimum and a
  // maximum size), so that tiling compositors float the window rather than
  // tile it. SDL 2.26 sends none for a window that is not resizable until
  // asked, and sway decides whether to float when the window first shows a
  // frame, which comes later. On X11, SDL sets the size hints itself for a
  // window that is not resizable; asking again would cost two round trips
  // to the server (0.3 s each over a slow remote link) for nothing.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (config.windowed && driver && std::strcmp(driver, "wayland") == 0) {
    SDL_SetWindowMinimumSize(window, config.width, config.height);
    SDL_SetWindowMaximumSize(window, config.width, config.height);
  }
}

// SDL finds no pixel format it can draw to on a screen of fewer than 15 bits
// a pixel (an 8-bit PseudoColor X screen): say that, rather than SDL's
// "Couldn't find matching render driver".
void ReportNoRenderer(SDL_Window* window) {
  StartWatchEndIfLost();
  const int depth = X11DisplayDepth();
  const char* driver = SDL_GetCurrentVideoDriver();
  if (depth > 0 && depth < 15) {
    KitError("cannot create a renderer: the display has %d bits a pixel; the kit needs 16 or 24",
             depth);
  } else if (SDL_GetWindowPixelFormat(window) == SDL_PIXELFORMAT_UNKNOWN) {
    KitError("cannot create a renderer: the display's pixel format is not one SDL can draw to (%s)",
             SDL_GetError());
  } else if (*SDL_GetError()) {
    KitError("cannot create a renderer: %s", SDL_GetError());
  } else {
    // SDL gives no reason when the renderer asked for needs a window
    // framebuffer the video driver lacks (software drawing on Wayland).
    const char* renderDriver = SDL_getenv("SDL_RENDER_DRIVER");
    const char* framebuffer = SDL_GetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
    KitError(
        "cannot create a renderer: the '%s' video driver offers none for "
        "SDL_RENDER_DRIVER=%s, SDL_FRAMEBUFFER_ACCELERATION=%s",
        driver ? driver : "none", renderDriver ? renderDriver : "(unset)",
        framebuffer ? framebuffer : "(unset)");
  }
}
