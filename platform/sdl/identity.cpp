// The window's identity on the desktop: its class and its icon.
//
// Desktop shells match a window's class (WM_CLASS on X11, the app id on
// Wayland) with the StartupWMClass of a desktop entry to group the window
// under that entry's menu item and icon. The class is the program's name,
// as the title is; the installed entries say the same. The icon is the
// 64 x 64 application icon, built into the kit (generated/window_icon.cpp),
// so that no installed file is needed to find it.
#include <SDL.h>
#include <SDL_image.h>

#include "internal.h"

extern const unsigned char kWindowIcon[];
extern const unsigned long kWindowIconSize;

void SetWindowClass(const char* name) {
  // SDL 2.26 reads these from the environment when its video starts; by
  // default it takes the executable's file name, which a link or a renamed
  // copy would change. A value the user set wins.
  SDL_setenv("SDL_VIDEO_X11_WMCLASS", name, 0);
  SDL_setenv("SDL_VIDEO_WAYLAND_WMCLASS", name, 0);
}

void SetWindowIcon(SDL_Window* window) {
  SDL_RWops* source = SDL_RWFromConstMem(kWindowIcon, static_cast<int>(kWindowIconSize));
  SDL_Surface* icon = source ? IMG_LoadPNG_RW(source) : nullptr;
  if (source) SDL_RWclose(source);
  if (!icon) {
    KitError("cannot decode the window's icon: %s", SDL_GetError());
    return;
  }
  SDL_SetWindowIcon(window, icon);
  SDL_FreeSurface(icon);
}
