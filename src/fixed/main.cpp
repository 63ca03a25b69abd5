#include "fixed/fixed.h"

#if defined(_WIN32)
// The Windows GUI entry (a program without a console); its arguments are
// unused. Declared here without the system's headers, which src/ never
// includes.
int __stdcall WinMain(struct HINSTANCE__*, struct HINSTANCE__*, char*, int) {
  return RunProgram(kFixedProgram);
}
#else
int main() { return RunProgram(kFixedProgram); }
#endif
