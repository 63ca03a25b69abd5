/*
 * Compares read-back colours channel by channel within a tolerance, naming both colours when they
 * differ. It also captures standard error through GoogleTest and returns it as lines;
 * StartStderrCapture must be called before StopStderrCapture.
 */
#include "read_back.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

testing::AssertionResult Near(Rgb actual, Rgb expected, int tolerance) {
  if (std::abs(actual.r - expected.r) <= tolerance && std::abs(actual.g - expected.g) <= tolerance &&
      std::abs(actual.b - expected.b) <= tolerance) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << "got " << ToString(actual) << ", expected "
                                     << ToString(expected) << " (+-" << tolerance << ")";
}

std::string ToString(Rgb c) {
  std::ostringstream out;
  out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
  return out.str();
}

void StartStderrCapture() { testing::internal::CaptureStderr(); }

std::vector<std::string> StopStderrCapture() {
  // Flushes stderr first so that buffered output reaches the capture before it is collected.
  std::fflush(stderr);
  std::istringstream in(testing::internal::GetCapturedStderr());
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}
