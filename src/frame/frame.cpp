#include "frame/frame.h"

#include "kit.h"

namespace {

// The screen both programs ask for.
constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 600;
constexpr int kColorBits = 16;
constexpr int kRefreshRate = 60;  // matters in full screen only
constexpr int kFontSize = 16;

constexpr const char* kBackgroundPath = "./pic/back.png";

int background = -1;  // the background picture's handle, for the whole run

void RunHook(Hook hook) {
  if (hook) hook();
}

// Start-up steps 4 to 9, once the kit is up.
void StartUp(const ProgramHooks& program) {
  SetDrawTarget(kBackScreen);
  SetFontSize(kFontSize);
  if (program.showCursor) ShowMouseCursor(1);
  RunHook(program.startBeforeBackground);
  background = LoadPicture(kBackgroundPath, 0);
  RunHook(program.startAfterBackground);
}

// One iteration per displayed frame; the flip's wait paces it.
void RunFrames(const ProgramHooks& program) {
  while (ProcessMessage() == 0) {
    if (IsKeyDown(kKeyEscape) == 1) return;
    RunHook(program.frameInput);
    ClearDrawTarget();
    DrawPicture(0, 0, background, 0);
    RunHook(program.frameDraw);
    FlipScreen();
  }
}

}  // namespace

int RunProgram(const ProgramHooks& program) {
  ChangeWindowMode(1);
  SetScreenMode(kScreenWidth, kScreenHeight, kColorBits, kRefreshRate);
  if (InitKit() == -1) return -1;
  StartUp(program);
  RunFrames(program);
  EndKit();
  return 0;
}
