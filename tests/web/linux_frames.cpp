// What the web suite compares the pages with, from the Linux build: the
// programs' frames as the Linux kit's core draws them (its own read-back,
// on the headless backend, which shares the Linux kit's text and pictures),
// and the damaged pictures of the shared verdict table with the words every
// kit must say for them.
//
//   linux_frames OUT     (from the repository root)
//
// writes OUT/SCENE.png for each scene below (RGB, 800 x 600) and
// OUT/verdicts/N.png with OUT/verdicts.tsv: N, then the words of its
// line, empty for a picture that loads.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "fixed/fixed.h"
#include "frame/frame.h"
#include "kit.h"
#include "headless/kit_headless.h"
#include "kit_test.h"
#include "panel/panel.h"
#include "picture_verdicts.h"
#include "png_writer.h"

namespace {

// A program after one frame with a key down and a few more, the pointer
// at a place of the drawing area (or nowhere: x below 0).
struct Scene {
  const char* name;
  const ProgramHooks* program;
  int key;  // 0: none
  int x, y;
};
constexpr Scene kScenes[] = {
    {"practice-start", &kPracticeProgram, 0, -1, -1},
    {"practice-f1-upper", &kPracticeProgram, kKeyF1, 100, 210},
    {"practice-f2-lower", &kPracticeProgram, kKeyF2, 400, 280},
    {"practice-f1-nowhere", &kPracticeProgram, kKeyF1, -1, -1},
    {"practice_fixed", &kFixedProgram, 0, 100, 210},
};
constexpr int kWidth = 800, kHeight = 600;

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out);
}

bool Draw(const Scene& scene, const std::string& folder) {
  if (StartProgram(*scene.program) != 0) return false;
  TestSetPacing(false);
  if (scene.x >= 0) {
    TestAssumePointerFocus(true);
    TestHeadlessPointer(scene.x, scene.y, false);
  }
  if (scene.key) TestHoldKey(scene.key, true);
  bool running = RunFrame(*scene.program);
  if (scene.key) TestHoldKey(scene.key, false);
  for (int i = 0; i < 3 && running; ++i) running = RunFrame(*scene.program);
  std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
  const bool read = running && TestReadPixels(0, 0, kWidth, kHeight, pixels.data()) == 0;
  EndProgram();
  if (!read) return false;
  std::vector<std::vector<uint8_t>> rows(kHeight);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const uint32_t p = pixels[size_t(y) * kWidth + size_t(x)];
      rows[size_t(y)].insert(rows[size_t(y)].end(),
                             {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)});
    }
  }
  return WriteFile(folder + "/" + scene.name + ".png",
                   png::Encode(kWidth, kHeight, 8, png::kRgb, rows));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  for (const Scene& scene : kScenes) {
    if (!Draw(scene, folder)) {
      std::fprintf(stderr, "linux_frames: cannot draw %s\n", scene.name);
      return 1;
    }
  }
  std::ofstream table(folder + "/verdicts.tsv");
  int n = 0;
  for (const PictureVerdict& verdict : PictureVerdicts()) {
    if (!WriteFile(folder + "/verdicts/" + std::to_string(n) + ".png", verdict.bytes)) return 1;
    table << n << '\t' << verdict.reason << '\t' << verdict.name << '\n';
    ++n;
  }
  return table ? 0 : 1;
}
