#include "support.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "kit.h"
#include "sdl/kit_sdl.h"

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

Rgb PixelAt(int x, int y) {
  uint32_t pixel = 0;
  EXPECT_EQ(KitReadPixels(x, y, 1, 1, &pixel), 0);
  return Channels(pixel);
}

std::vector<uint32_t> ReadScreen() {
  std::vector<uint32_t> pixels(800 * 600);
  EXPECT_EQ(KitReadPixels(0, 0, 800, 600, pixels.data()), 0);
  return pixels;
}

namespace png {
namespace {

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void PutChunk(std::vector<uint8_t>& out, const std::string& type, const std::vector<uint8_t>& data) {
  Put32(out, static_cast<uint32_t>(data.size()));
  std::vector<uint8_t> body(type.begin(), type.end());
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  Put32(out, SDL_crc32(0, body.data(), body.size()));
}

// A zlib stream of stored (uncompressed) deflate blocks.
std::vector<uint8_t> ZlibStored(const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out = {0x78, 0x01};
  size_t at = 0;
  do {
    const size_t n = std::min<size_t>(data.size() - at, 65535);
    const bool last = at + n == data.size();
    out.push_back(last ? 1 : 0);
    out.push_back(static_cast<uint8_t>(n));
    out.push_back(static_cast<uint8_t>(n >> 8));
    out.push_back(static_cast<uint8_t>(~n));
    out.push_back(static_cast<uint8_t>(~n >> 8));
    out.insert(out.end(), data.begin() + static_cast<ptrdiff_t>(at),
               data.begin() + static_cast<ptrdiff_t>(at + n));
    at += n;
  } while (at < data.size());
  uint32_t a = 1, b = 0;  // Adler-32
  for (uint8_t byte : data) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  Put32(out, (b << 16) | a);
  return out;
}

}  // namespace

std::vector<uint8_t> Encode(uint32_t width, uint32_t height, uint8_t bitDepth, uint8_t colorType,
                            const std::vector<std::vector<uint8_t>>& rows,
                            const std::vector<Chunk>& extra) {
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  Put32(header, width);
  Put32(header, height);
  header.insert(header.end(), {bitDepth, colorType, 0, 0, 0});
  PutChunk(out, "IHDR", header);
  for (const Chunk& chunk : extra) PutChunk(out, chunk.type, chunk.data);
  std::vector<uint8_t> scanlines;
  for (const auto& row : rows) {
    scanlines.push_back(0);  // filter: none
    scanlines.insert(scanlines.end(), row.begin(), row.end());
  }
  PutChunk(out, "IDAT", ZlibStored(scanlines));
  PutChunk(out, "IEND", {});
  return out;
}

std::vector<uint8_t> SolidRgba(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  std::vector<uint8_t> row;
  for (int x = 0; x < width; ++x) row.insert(row.end(), {r, g, b, a});
  return Encode(static_cast<uint32_t>(width), static_cast<uint32_t>(height), 8, kRgba,
                std::vector<std::vector<uint8_t>>(static_cast<size_t>(height), row));
}

std::vector<uint8_t> SolidRgb(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint8_t> row;
  for (int x = 0; x < width; ++x) row.insert(row.end(), {r, g, b});
  return Encode(static_cast<uint32_t>(width), static_cast<uint32_t>(height), 8, kRgb,
                std::vector<std::vector<uint8_t>>(static_cast<size_t>(height), row));
}

}  // namespace png

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/kit-test-XXXXXX";
  if (mkdtemp(pattern.data())) path_ = pattern;
  EXPECT_FALSE(path_.empty()) << "cannot make a temp dir";
}

TempDir::~TempDir() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
  const std::string file = path_ + "/" + name;
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  EXPECT_TRUE(out.good()) << "cannot write " << file;
  return file;
}

std::string TempDir::Write(const std::string& name, const std::string& text) const {
  return Write(name, std::vector<uint8_t>(text.begin(), text.end()));
}

void KitTest::SetUp() {
  ASSERT_EQ(SetScreenMode(800, 600, 16, 60), 0);
  ASSERT_EQ(InitKit(), 0) << "run with SDL_VIDEODRIVER=dummy";
  KitSetPacing(false);
}

void KitTest::TearDown() { EndKit(); }

int KitTest::LoadBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
  const int handle = LoadPicture(dir.Write(name, bytes).c_str(), 0);
  EXPECT_GE(handle, 0) << name;
  return handle;
}

void StartStderrCapture() { testing::internal::CaptureStderr(); }

std::vector<std::string> StopStderrCapture() {
  std::fflush(stderr);
  std::istringstream in(testing::internal::GetCapturedStderr());
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

SDL_Window* KitWindow() {
  // Window ids count up across SDL restarts; the kit has one window at a time.
  for (Uint32 id = 1; id < 10000; ++id) {
    if (SDL_Window* window = SDL_GetWindowFromID(id)) return window;
  }
  return nullptr;
}

void PushWindowEvent(int windowEvent) {
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.event = static_cast<Uint8>(windowEvent);
  event.window.windowID = SDL_GetWindowID(KitWindow());
  ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}
