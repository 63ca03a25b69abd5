// The suite's entry in the browser. Its tests suspend the program (each
// flip, a paused ProcessMessage, a picture's fetch) and emscripten drops
// the return of a main that has been suspended: the status is given to
// std::exit instead, which the page hears (contract_page.js, onExit).
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  std::exit(RUN_ALL_TESTS());
}
