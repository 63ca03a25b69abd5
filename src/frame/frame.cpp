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

}  // namespace

int StartProgram(const ProgramHooks& program) {
  ChangeWindowMode(1);
  SetScreenMode(kScreenWidth, kScreenHeight, kColorBits, kRefreshRate);
  if (InitKit() == -1) return -1;
  SetDrawTarget(kBackScreen);
  SetFontSize(kFontSize);
  if (program.showCursor) ShowMouseCursor(1);
  RunHook(program.startBeforeBackground);
  background = LoadPicture(kBackgroundPath, 0);
  RunHook(program.startAfterBackground);
  return 0;
}

// One iteration per displayed frame; the flip's wait paces it.
bool RunFrame(const ProgramHooks& program) {
  if (ProcessMessage() != 0) return false;
  if (IsKeyDown(kKeyEscape) == 1) return false;  // nothing of this frame is drawn
  RunHook(program.frameInput);
  ClearDrawTarget();
  DrawPicture(0, 0, background, 0);
  RunHook(program.frameDraw);
  FlipScreen();
  return true;
}

void EndProgram() { EndKit(); }

int RunProgram(const ProgramHooks& program) {
  if (StartProgram(program) == -1) return -1;
  while (RunFrame(program)) {
  }
  EndProgram();
  return 0;
}
