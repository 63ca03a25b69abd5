// Fuzzes the text path: arbitrary bytes as a code-page-932 label drawn with
// DrawString and flipped. Invalid and truncated sequences, lone lead bytes
// and embedded zero bytes all reach the conversion and the font. The input is
// capped at 99 bytes and copied into a heap block of exactly its length plus
// the terminator, like the programs' 100-byte label buffers with no room to
// spare, so a read past the terminator is caught.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "harness.h"
#include "kit.h"

namespace {

constexpr size_t kLabelSize = 100;  // the programs' label buffers, terminator included
// The text cache is bounded by itself; an occasional restart also runs the
// kit's start and end between texts.
constexpr int kRestartEvery = 4096;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzKitReady(kRestartEvery);
  const size_t length = size < kLabelSize - 1 ? size : kLabelSize - 1;
  char* label = static_cast<char*>(std::malloc(length + 1));
  if (!label) return 0;
  std::memcpy(label, data, length);
  label[length] = '\0';
  const int white = FuzzWhite();
  ClearDrawTarget();
  // Where the programs draw their labels, and once more in another colour,
  // blended and partly off the screen.
  DrawString(70, 220, label, white, 0);
  SetBlendMode(kBlendAlpha, 128);
  DrawString(760, -4, label, MakeColor(255, 200, 0), 0);
  SetBlendMode(kBlendNone, 0);
  // The kit must be done with the text when DrawString returns: free it
  // before the flip that draws it.
  std::free(label);
  FlipScreen();
  return 0;
}
