// Damaged and odd pictures in place of each of the programs' two: missing,
// empty, not a picture, cut short, a wrong checksum, a directory, headers
// claiming more pixels than allowed, a huge chunk, fuzzing's finds, and the
// picture in other colour types and bit depths or far larger than the
// window. What loads is drawn, what does not is left out with one kit line
// naming the file, and the program runs on and ends with status 0.
//
// The pictures are made at test time from the repository's own, by the
// tests' PNG writer and its damaged forms (tests/common/png_forms.h).
#include "reliability.h"
// (GoogleTest comes first, through the fixture: X11's macros break it.)
#include <X11/keysym.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "child_process.h"
#include "png_forms.h"
#include "png_writer.h"

namespace {

namespace fs = std::filesystem;
using namespace e2e;
using namespace reliability;
using screen_check::ComposeScreen;
using screen_check::Describe;
using screen_check::LabelAreas;

using Bytes = std::vector<uint8_t>;

Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The bytes of one of the fuzz seeds; fails the test when it cannot be read.
Bytes FileCopy(const std::string& path) {
  const Bytes bytes = ReadBytes(path);
  EXPECT_FALSE(bytes.empty()) << "cannot read " << path;
  return bytes;
}

bool WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// The bad-picture cases.

// Which of the two pictures a case damages.
struct Slot {
  const char* file;  // in pic/
  bool hasAlpha;     // the real picture is translucent (the box)
};
constexpr Slot kBackSlot = {"back.png", false};
constexpr Slot kBoxSlot = {"select.png", true};

// Writes the case's file at `path` from the real picture (`real` decoded,
// `file` its bytes). Returns false when it could not.
using MakeFile = std::function<bool(const std::string& path, const Image& real, const Bytes& file,
                                    const Slot& slot)>;

struct PictureCase {
  const char* name;
  bool loads;  // the kit loads and draws it; otherwise one kit line names it
  MakeFile make;
  // Channel tolerance of the drawn screen. The kit rounds each blend once,
  // as the expected screen does; a box taller than 50 pixels is blended
  // twice where box 2 overlaps box 1, and gets twice the usual allowance.
  int tolerance = screen_check::kTolerance;
};

const std::vector<PictureCase>& PictureCases() {
  static const std::vector<PictureCase> cases = {
      {"Missing", false,
       [](const std::string&, const Image&, const Bytes&, const Slot&) { return true; }},
      {"ZeroBytes", false,
       [](const std::string& path, const Image&, const Bytes&, const Slot&) {
         return WriteBytes(path, {});
       }},
      {"TextFile", false,
       [](const std::string& path, const Image&, const Bytes&, const Slot&) {
         const std::string text = "not a picture, only some text\n";
         return WriteBytes(path, Bytes(text.begin(), text.end()));
       }},
      {"Truncated", false,
       [](const std::string& path, const Image&, const Bytes& file, const Slot&) {
         return WriteBytes(path, png::Truncated(file));
       }},
      {"BadCrc", false,
       [](const std::string& path, const Image&, const Bytes& file, const Slot&) {
         return WriteBytes(path, png::WithBadChecksum(file, "IHDR"));
       }},
      {"DirectoryAtThePath", false,
       [](const std::string& path, const Image&, const Bytes&, const Slot&) {
         return fs::create_directory(path);
       }},
      {"HeaderClaims30000x30000", false,
       [](const std::string& path, const Image&, const Bytes& file, const Slot&) {
         return WriteBytes(path, png::WithForgedSize(file, 30000, 30000));
       }},
      {"OverThePixelBudget", false,
       [](const std::string& path, const Image&, const Bytes& file, const Slot&) {
         // Each side allowed, the area one column over 12288 x 12288.
         return WriteBytes(path, png::WithForgedSize(file, 12289, 12288));
       }},
      {"HugeTextChunk", true,
       [](const std::string& path, const Image&, const Bytes& file, const Slot&) {
         // 9 MiB of text after the header: skipped unread, as every ancillary
         // chunk but tRNS, so the picture loads as if it were not there.
         return WriteBytes(path, png::WithChunkAfterHeader(file, png::TextChunk(size_t{9} << 20)));
       }},
      {"ChunkRunningPastTheEnd", false,
       [](const std::string& path, const Image&, const Bytes&, const Slot&) {
         // Found by fuzzing: SDL_image's reader, which the kit then used,
         // ignored short reads, and this file made the decoder loop for ever.
         return WriteBytes(path, FileCopy(FUZZ_PICTURE_SEEDS "/chunk_runs_past_end.png"));
       }},
      {"BmpHeaderClaims30000x30000", false,
       [](const std::string& path, const Image&, const Bytes&, const Slot&) {
         // Not a PNG: a BMP file header and info header, 32 bits a pixel,
         // and no pixels. Decoded, it once cost 3.5 GB and seconds.
         return WriteBytes(path, FileCopy(FUZZ_PICTURE_SEEDS "/bmp_claims_30000x30000.bmp"));
       }},
      {"FarLargerThanTheWindow", true,
       [](const std::string& path, const Image& real, const Bytes&, const Slot& slot) {
         return WriteBytes(path, png::Tiled(real, 4000, 4000, slot.hasAlpha));
       },
       2 * screen_check::kTolerance},
      {"Paletted", true,
       [](const std::string& path, const Image& real, const Bytes&, const Slot& slot) {
         return WriteBytes(path, png::EncodeAs(real, png::Form::Paletted, slot.hasAlpha));
       }},
      {"Greyscale", true,
       [](const std::string& path, const Image& real, const Bytes&, const Slot& slot) {
         return WriteBytes(path, png::EncodeAs(real, png::Form::Grey8, slot.hasAlpha));
       }},
      {"SixteenBit", true,
       [](const std::string& path, const Image& real, const Bytes&, const Slot& slot) {
         return WriteBytes(path, png::EncodeAs(real, png::Form::Deep16, slot.hasAlpha));
       }},
      {"NoAlphaChannel", true,
       [](const std::string& path, const Image& real, const Bytes&, const Slot&) {
         return WriteBytes(path, png::EncodeAs(real, png::Form::Rgb8, false));
       }},
  };
  return cases;
}

// Every case, in each picture's place, through both programs.

struct BadPictureParam {
  bool fixed;
  bool box;
  size_t index;  // into PictureCases()
};

void PrintTo(const BadPictureParam& param, std::ostream* out) {
  *out << (param.fixed ? "practice_fixed" : "practice") << ", "
       << (param.box ? kBoxSlot.file : kBackSlot.file) << ": " << PictureCases()[param.index].name;
}

std::string BadPictureName(const ::testing::TestParamInfo<BadPictureParam>& info) {
  return std::string(info.param.fixed ? "Fixed" : "Practice") + "_" +
         (info.param.box ? "SelectPng" : "BackPng") + "_" + PictureCases()[info.param.index].name;
}

std::vector<BadPictureParam> AllBadPictures() {
  std::vector<BadPictureParam> params;
  for (bool fixed : {false, true}) {
    for (bool box : {false, true}) {
      for (size_t i = 0; i < PictureCases().size(); ++i) params.push_back({fixed, box, i});
    }
  }
  return params;
}

// Starts `kind` in a fresh run folder whose pic/ holds the real pictures
// except for `slot`'s, which `make` writes; then finds and focuses the window.
class BadPictureTest : public ReliabilityTest,
                       public ::testing::WithParamInterface<BadPictureParam> {
 protected:
  void StartWith(const ProgramKind& kind, const Slot& slot, const MakeFile& make,
                 std::string* written) {
    std::error_code ignored;
    fs::remove_all(RunDir(), ignored);
    fs::create_directories(fs::path(RunDir()) / "pic");
    for (const Slot& s : {kBackSlot, kBoxSlot}) {
      if (std::string(s.file) == slot.file) continue;
      fs::copy_file(fs::path(PictureDir()) / s.file, fs::path(RunDir()) / "pic" / s.file);
    }
    const std::string real = std::string(PictureDir()) + "/" + slot.file;
    const Image& decoded =
        std::string(slot.file) == kBackSlot.file ? RealPictures().back : RealPictures().box;
    *written = (fs::path(RunDir()) / "pic" / slot.file).string();
    ASSERT_TRUE(make(*written, decoded, ReadBytes(real), slot)) << "cannot write " << *written;
    StartInRunDir(kind);
  }
};

TEST_P(BadPictureTest, RunsOnDrawingWhatLoadedAndEndsWithEscape) {
  const BadPictureParam& param = GetParam();
  const PictureCase& c = PictureCases()[param.index];
  const Slot& slot = param.box ? kBoxSlot : kBackSlot;
  const ProgramKind& kind = KindNamed(param.fixed);
  std::string written;
  StartWith(kind, slot, c.make, &written);
  EXPECT_LT(windowMs, kWindowMs);

  // What can be drawn: the real pictures, the case's own when it loads
  // (decoded independently), nothing in its place when it does not.
  Image own;
  if (c.loads) {
    std::string error;
    ASSERT_TRUE(screen_check::LoadPng(written, &own, &error)) << error;
  }
  const Image* damaged = c.loads ? &own : nullptr;
  const Image* back = param.box ? &RealPictures().back : damaged;
  const Image* box = param.box ? damaged : &RealPictures().box;
  const Image withPanel = ComposeScreen(back, box, screen_check::kBothHalf);
  auto showsPanel = [&](const Image& f) { return ShowsPanel(f, withPanel, c.tolerance); };
  if (param.fixed) {
    EXPECT_TRUE(WaitFor(showsPanel))
        << Describe(screen_check::Compare(last, withPanel, LabelAreas(), c.tolerance));
  } else {
    // Frames keep coming: the background first, then the panel after F1.
    const Image alone = ComposeScreen(back, box, screen_check::kNoPanel);
    EXPECT_TRUE(WaitFor([&](const Image& f) { return ShowsExactly(f, alone); }))
        << Describe(screen_check::Compare(last, alone, {}));
    EXPECT_TRUE(PressUntil(XK_F1, showsPanel))
        << Describe(screen_check::Compare(last, withPanel, LabelAreas(), c.tolerance));
  }
  const int status = EndWithEscape();
  EXPECT_EQ(status, 0) << child::DescribeExit(status) << "; stderr:\n" << Stderr();

  const std::vector<std::string> lines = KitLines(Stderr());
  if (c.loads) {
    EXPECT_TRUE(lines.empty()) << Stderr();
  } else {
    ASSERT_EQ(lines.size(), 1u) << Stderr();
    EXPECT_NE(lines[0].find(std::string("pic/") + slot.file), std::string::npos) << lines[0];
  }
}

INSTANTIATE_TEST_SUITE_P(Pictures, BadPictureTest, ::testing::ValuesIn(AllBadPictures()),
                         BadPictureName);

}  // namespace
