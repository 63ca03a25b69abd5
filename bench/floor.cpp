/*
 * Keeps one file-scope Floor that FloorStart fills step by step: SDL, then a window, then a
 * renderer, then image and font libraries, then a font found through fontconfig, then two picture
 * textures and two text textures. FloorFrame only reads that state, so it needs a FloorStart that
 * returned true. FloorEnd destroys whatever is non-null, resets the state and shuts the libraries
 * down. When any step fails, FloorStart calls FloorEnd itself, so no half-built scene is left
 * behind.
 */
#include "floor.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <cstdio>
#include <string>

namespace {

struct Floor {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  TTF_Font* font = nullptr;
  SDL_Texture* background = nullptr;
  SDL_Texture* box = nullptr;
  SDL_Texture* labels[2] = {};
  SDL_Rect labelRects[2] = {};
};

// The shared state. Each pointer stays null until its step succeeds, which lets FloorStart's last
// check and FloorEnd work from any partial start.
Floor f;

// The layout fits the 800x600 window. Each label sits 20 px right of and 20 px below its box's
// corner (70 - 50, 220 - 200).
constexpr SDL_Rect kBackgroundRect{0, 0, 800, 600};
constexpr SDL_Rect kBoxRects[2] = {{50, 200, 700, 50}, {50, 250, 700, 50}};
constexpr SDL_Point kLabelCorners[2] = {{70, 220}, {70, 270}};

// The file of the font the kit uses, as fc-match would print it.
std::string FontFile() {
  std::string path;
  // Every fontconfig failure returns the empty path, which leaves the font unopened and makes
  // FloorStart fail.
  if (!FcInit()) return path;
  FcPattern* wanted =
      FcNameParse(reinterpret_cast<const FcChar8*>("MS Gothic:lang=ja:spacing=mono"));
  if (!wanted) return path;
  // The config and default substitutions run before the match, so the result is fc-match's choice.
  FcConfigSubstitute(nullptr, wanted, FcMatchPattern);
  FcDefaultSubstitute(wanted);
  FcResult result;
  FcPattern* found = FcFontMatch(nullptr, wanted, &result);
  FcPatternDestroy(wanted);
  FcChar8* file = nullptr;
  if (found && FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch) {
    // The path is copied here because `file` points into `found`, which is destroyed next.
    path = reinterpret_cast<const char*>(file);
  }
  if (found) FcPatternDestroy(found);
  return path;
}

// Only the width and height of `rect` are set here; the caller places x and y first. A null
// texture still leaves `rect` sized, and the caller checks for it.
SDL_Texture* TextTexture(const char* utf8, SDL_Rect* rect) {
  SDL_Surface* surface = TTF_RenderUTF8_Solid(f.font, utf8, SDL_Color{255, 255, 255, 255});
  if (!surface) return nullptr;
  SDL_Texture* texture = SDL_CreateTextureFromSurface(f.renderer, surface);
  rect->w = surface->w;
  rect->h = surface->h;
  SDL_FreeSurface(surface);
  return texture;
}

}  // namespace

bool FloorStart(const char* label1, const char* label2) {
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    std::fprintf(stderr, "floor: %s\n", SDL_GetError());
    return false;
  }
  f.window = SDL_CreateWindow("floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 800, 600,
                              SDL_WINDOW_SHOWN);
  if (f.window) {
    // An accelerated renderer with vsync is tried first; the software renderer is the fallback.
    f.renderer =
        SDL_CreateRenderer(f.window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!f.renderer) f.renderer = SDL_CreateRenderer(f.window, -1, SDL_RENDERER_SOFTWARE);
  }
  IMG_Init(IMG_INIT_PNG);
  TTF_Init();
  const std::string fontFile = FontFile();
  // Each step runs only if the one before it succeeded, so an early failure leaves the textures
  // null for the check below.
  if (f.renderer && !fontFile.empty()) {
    f.font = TTF_OpenFont(fontFile.c_str(), 16);
  }
  if (f.font) {
    TTF_SetFontStyle(f.font, TTF_STYLE_BOLD);
    f.background = IMG_LoadTexture(f.renderer, "./pic/back.png");
    f.box = IMG_LoadTexture(f.renderer, "./pic/select.png");
    const char* labels[2] = {label1, label2};
    for (int i = 0; i < 2; ++i) {
      f.labelRects[i].x = kLabelCorners[i].x;
      f.labelRects[i].y = kLabelCorners[i].y;
      f.labels[i] = TextTexture(labels[i], &f.labelRects[i]);
    }
  }
  // This one check covers every step. FloorEnd frees what was made.
  if (!f.background || !f.box || !f.labels[0] || !f.labels[1]) {
    std::fprintf(stderr, "floor: cannot prepare the scene: %s\n", SDL_GetError());
    FloorEnd();
    return false;
  }
  // The black here is the colour that RenderClear uses in each frame.
  SDL_SetRenderDrawColor(f.renderer, 0, 0, 0, 255);
  return true;
}

void FloorFrame(int opacity1, int opacity2) {
  SDL_RenderClear(f.renderer);
  SDL_RenderCopy(f.renderer, f.background, nullptr, &kBackgroundRect);
  // One box texture is drawn twice, with its alpha mod set before each copy.
  SDL_SetTextureAlphaMod(f.box, static_cast<Uint8>(opacity1));
  SDL_RenderCopy(f.renderer, f.box, nullptr, &kBoxRects[0]);
  SDL_SetTextureAlphaMod(f.box, static_cast<Uint8>(opacity2));
  SDL_RenderCopy(f.renderer, f.box, nullptr, &kBoxRects[1]);
  SDL_RenderCopy(f.renderer, f.labels[0], nullptr, &f.labelRects[0]);
  SDL_RenderCopy(f.renderer, f.labels[1], nullptr, &f.labelRects[1]);
  SDL_RenderPresent(f.renderer);
}

SDL_Window* FloorWindow() { return f.window; }

const char* FloorRendererName() {
  SDL_RendererInfo info;
  // Gives "none" when there is no renderer or the query fails.
  return f.renderer && SDL_GetRendererInfo(f.renderer, &info) == 0 ? info.name : "none";
}

void FloorEnd() {
  // Textures and the font are released before the renderer and window that they depend on.
  for (SDL_Texture*& label : f.labels) {
    if (label) SDL_DestroyTexture(label);
  }
  if (f.box) SDL_DestroyTexture(f.box);
  if (f.background) SDL_DestroyTexture(f.background);
  if (f.font) TTF_CloseFont(f.font);
  if (f.renderer) SDL_DestroyRenderer(f.renderer);
  if (f.window) SDL_DestroyWindow(f.window);
  // Resetting the state means a later FloorStart, or a repeated FloorEnd, finds only nulls.
  f = Floor{};
  TTF_Quit();
  IMG_Quit();
  SDL_Quit();
}
