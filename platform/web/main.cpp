// The entry of a program in the browser. The program's own main (its
// main.cpp, built with main renamed KitProgramMain) runs inside this one:
// once it returns, after every suspension of its loop (ASYNCIFY), the
// process ends with its status, which the page hears (page.js, onExit).
// emscripten itself drops the return of a main that has been suspended.
#include <cstdlib>

int KitProgramMain();

int main() { std::exit(KitProgramMain()); }
