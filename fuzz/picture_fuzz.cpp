// Fuzzes the picture path: arbitrary bytes as a picture file, loaded through
// LoadPicture (header check, decode, textures), then drawn the ways the
// programs draw (opaque, and blended with the picture's own alpha at half
// opacity, partly outside the screen) and flipped.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "harness.h"
#include "kit.h"

namespace {

// Every load that succeeds stays in the kit's table until EndKit, as the
// programs rely on; restart the kit often enough to keep that bounded.
constexpr int kRestartEvery = 64;

std::string picturePath;

void RemovePicture() {
  if (!picturePath.empty()) unlink(picturePath.c_str());
}

bool WritePicture(const uint8_t* data, size_t size) {
  FILE* file = std::fopen(picturePath.c_str(), "wb");
  if (!file) return false;
  const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && written;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* dir = std::getenv("TMPDIR");
  std::string path = std::string(dir && *dir ? dir : "/tmp") + "/fuzz_picture_XXXXXX";
  const int fd = mkstemp(path.data());
  if (fd < 0) {
    std::perror("fuzz: cannot make a temporary picture file");
    std::exit(1);
  }
  close(fd);
  picturePath = path;
  std::atexit(RemovePicture);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzKitReady(kRestartEvery);
  if (!WritePicture(data, size)) {
    std::perror("fuzz: cannot write the temporary picture file");
    std::abort();
  }
  const int handle = LoadPicture(picturePath.c_str(), 0);
  ClearDrawTarget();
  SetBlendMode(kBlendNone, 0);
  DrawPicture(0, 0, handle, 0);
  SetBlendMode(kBlendAlpha, 128);
  DrawPicture(50, 200, handle, 1);
  DrawPicture(-30, -20, handle, 0);
  DrawPicture(790, 590, handle, 1);
  SetBlendMode(kBlendNone, 0);
  FlipScreen();
  return 0;
}
