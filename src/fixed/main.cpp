#include "fixed/fixed.h"

int main() { return RunProgram(kFixedProgram); }
