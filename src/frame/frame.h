// The entry, start-up sequence, frame loop and shutdown shared by both programs.
#pragma once

// A program's own steps, run by RunProgram at fixed places:
//
//   start-up                                  frame loop
//   1  windowed mode                          1  ProcessMessage not 0: leave
//   2  screen mode 800 x 600, 16 bits, 60 Hz  2  Escape down: leave, nothing drawn
//   3  InitKit; -1 returns -1 at once         3  frameInput
//   4  draw to the back screen                4  clear
//   5  font size 16                           5  background at (0, 0), opaque
//   6  pointer shown, if showCursor           6  frameDraw
//   7  startBeforeBackground                  7  flip
//   8  load the background                    then EndKit once and return 0
//   9  startAfterBackground
//
// A null hook is a step the program does not have.
using Hook = void (*)();
struct ProgramHooks {
  bool showCursor;
  Hook startBeforeBackground;
  Hook startAfterBackground;
  Hook frameInput;
  Hook frameDraw;
};

// Runs the program to its end. Returns its exit status: 0 after a normal end,
// -1 when the kit fails to initialise.
int RunProgram(const ProgramHooks& program);

// RunProgram's three stages, for drivers that step frames themselves
// (benchmarks). StartProgram returns -1 when the kit fails to initialise;
// RunFrame returns false when the loop is to be left; EndProgram ends the kit.
int StartProgram(const ProgramHooks& program);
bool RunFrame(const ProgramHooks& program);
void EndProgram();

