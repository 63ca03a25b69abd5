/*
 * Entry of practice: returns RunProgram's status for the panel's hooks.
 */
#include "panel/panel.h"

int main() { return RunProgram(kPracticeProgram); }
