// The back screen and how it reaches the window: two wl_shm buffers, damage,
// and frame callbacks for the pacing (see wayland.h).
//
// The back screen is the kit's own, of the drawing area's size, 0xFFRRGGBB words,
// which is the layout of WL_SHM_FORMAT_XRGB8888: rows are copied as they
// are. A frame is copied into a buffer the compositor has released, then
// attached with only its damaged rectangles said. The buffer sent last is
// taken again when it is already released (a compositor that copies shm
// buffers releases it at once), so that only the frame's own rectangles are
// copied; the other buffer, one frame behind, takes the last frame's
// rectangles too, and one further behind is copied whole. Either way only
// the frame's own rectangles are said damaged: the compositor shows the
// frame before it already.
//
// Where the window has another size than the drawing area (tiled, full
// screen, a scale), the drawing area is placed between black bars as the
// view says: by a whole number, each pixel a block (damaged rectangles
// still sent alone), else smoothly (bilinear), whole.
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/backend.h"
#include "core/log.h"
#include "core/recorder.h"
#include "core/smooth.h"
#include "core/view.h"
#include "unix/window_system.h"
#include "wayland/wayland.h"

namespace wayland {
namespace {

constexpr int kBufferCount = 2;
// How long a flip waits for the compositor to release a buffer before it
// gives the frame up (a compositor that holds both: the frame is sent
// whole with the next one).
constexpr long long kReleaseWaitNs = 100'000'000;
constexpr long long kNsPerSecond = 1'000'000'000;
constexpr int kDefaultRefreshHz = 60;

struct Buffer {
  wl_buffer* buffer = nullptr;
  uint32_t* pixels = nullptr;  // in the shared mapping
  bool busy = false;           // held by the compositor
  long frame = 0;              // the frame it holds; 0: none known
};

struct Present {
  BackScreen backScreen;
  int width = 0;  // the buffers, in pixels
  int height = 0;
  void* mapping = nullptr;
  size_t mappingSize = 0;
  Buffer buffers[kBufferCount];

  long frame = 0;  // frames sent
  // The last frame's rectangles (drawing-area pixels); whole: it was sent whole.
  Rect lastRects[kMaxDamageRects];
  int lastCount = 0;
  bool lastWhole = true;

  wl_callback* frameCallback = nullptr;  // pending: the compositor has not asked for the next
  bool sendWholeNext = false;            // a frame was given up
  // A smooth scale's taps for the place (core/smooth.h).
  SmoothScale smooth;
  bool memorySaid = false;
};

Present present;

long long NowNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * kNsPerSecond + now.tv_nsec;
}

void Released(void* data, wl_buffer*) { static_cast<Buffer*>(data)->busy = false; }

constexpr wl_buffer_listener kBufferListener = {Released};

void FrameDone(void*, wl_callback* callback, uint32_t) {
  wl_callback_destroy(callback);
  present.frameCallback = nullptr;
}

constexpr wl_callback_listener kFrameListener = {FrameDone};

void FreeBuffers() {
  for (Buffer& b : present.buffers) {
    if (b.buffer) wl_buffer_destroy(b.buffer);
    b = Buffer{};
  }
  if (present.mapping) munmap(present.mapping, present.mappingSize);
  present.mapping = nullptr;
  present.mappingSize = 0;
  present.width = present.height = 0;
}

// Both buffers in one shared-memory pool, of the window's size in pixels.
bool MakeBuffers() {
  FreeBuffers();
  int width = 0, height = 0;
  BufferSize(&width, &height);
  if (width <= 0 || height <= 0) return false;
  const size_t stride = size_t(width) * 4;
  const size_t one = stride * size_t(height);
  const size_t size = one * kBufferCount;
  const int fd = memfd_create("practice-window", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
    KitErrorOnce(present.memorySaid, "cannot make the window's buffers (%zu bytes): %s", size,
                 std::strerror(errno));
    if (fd >= 0) close(fd);
    return false;
  }
  void* mapping = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (mapping == MAP_FAILED) {
    KitErrorOnce(present.memorySaid, "cannot map the window's buffers (%zu bytes): %s", size,
                 std::strerror(errno));
    close(fd);
    return false;
  }
  wl_shm_pool* pool = wl_shm_create_pool(Connection().shm, fd, static_cast<int32_t>(size));
  for (int i = 0; i < kBufferCount; ++i) {
    Buffer& b = present.buffers[i];
    b.buffer = wl_shm_pool_create_buffer(pool, static_cast<int32_t>(one * size_t(i)), width,
                                         height, static_cast<int32_t>(stride),
                                         WL_SHM_FORMAT_XRGB8888);
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(b.buffer), Connection().backendQueue);
    wl_buffer_add_listener(b.buffer, &kBufferListener, &b);
    b.pixels = reinterpret_cast<uint32_t*>(static_cast<unsigned char*>(mapping) + one * size_t(i));
  }
  wl_shm_pool_destroy(pool);
  close(fd);
  present.mapping = mapping;
  present.mappingSize = size;
  present.width = width;
  present.height = height;
  return true;
}

// A buffer the compositor has released, the one sent last first; null when
// the compositor holds both for longer than a flip may wait.
Buffer* FreeBuffer() {
  const long long until = NowNs() + kReleaseWaitNs;
  for (;;) {
    Buffer* best = nullptr;
    for (Buffer& b : present.buffers) {
      if (b.buffer && !b.busy && (!best || b.frame > best->frame)) best = &b;
    }
    if (best) return best;
    const long long left = until - NowNs();
    if (left <= 0) return nullptr;
    WaitBackendQueue(left);
  }
}

// ---- Copies from the back screen into a buffer ----

void CopyRect(uint32_t* to, const Rect& r) {
  const BackScreen& c = present.backScreen;
  const DrawingAreaPlace& place = ViewPlace();
  const int scale = place.rect.w / c.width;
  for (int y = r.y; y < r.y + r.h; ++y) {
    const uint32_t* from = c.pixels + size_t(y) * size_t(c.pitch) + size_t(r.x);
    uint32_t* row = to + size_t(place.rect.y + y * scale) * size_t(present.width) +
                    size_t(place.rect.x + r.x * scale);
    if (scale == 1) {
      std::memcpy(row, from, size_t(r.w) * 4);
      continue;
    }
    for (int x = 0; x < r.w; ++x) {
      for (int k = 0; k < scale; ++k) row[x * scale + k] = from[x];
    }
    for (int k = 1; k < scale; ++k) {
      std::memcpy(row + size_t(k) * size_t(present.width), row, size_t(r.w * scale) * 4);
    }
  }
}

// The drawing area scaled smoothly into its place (core/smooth.h), with
// the taps made when it was placed (not in the frame loop).
void StretchSmooth(uint32_t* to, const Rect& place) {
  const BackScreen& c = present.backScreen;
  if (!SmoothScaleMake(present.smooth, place.w, place.h, c.width, c.height)) return;
  for (int y = 0; y < place.h; ++y) {
    uint32_t* out = to + size_t(place.y + y) * size_t(present.width) + size_t(place.x);
    SmoothScaleRow(present.smooth, c.pixels, c.pitch, y, out);
  }
}

// Black rows or part rows of the buffer.
void FillBlack(uint32_t* to, int x, int y, int w, int h) {
  if (w <= 0 || h <= 0) return;
  for (int row = y; row < y + h; ++row) {
    std::memset(to + size_t(row) * size_t(present.width) + size_t(x), 0, size_t(w) * 4);
  }
}

// The whole window: the bars black, the drawing area in its place.
void CopyWhole(uint32_t* to) {
  const DrawingAreaPlace& place = ViewPlace();
  const Rect& r = place.rect;
  const int W = present.width, H = present.height;
  FillBlack(to, 0, 0, W, r.y);
  FillBlack(to, 0, r.y + r.h, W, H - r.y - r.h);
  FillBlack(to, 0, r.y, r.x, r.h);
  FillBlack(to, r.x + r.w, r.y, W - r.x - r.w, r.h);
  if (r.w <= 0 || r.h <= 0) return;
  if (place.whole && r.w % present.backScreen.width == 0) {
    CopyRect(to, Rect{0, 0, present.backScreen.width, present.backScreen.height});
  } else {
    StretchSmooth(to, r);
  }
}

Rect ToBuffer(const Rect& r) {
  const Rect& place = ViewPlace().rect;
  const int scale = place.w / present.backScreen.width;
  return Rect{place.x + r.x * scale, place.y + r.y * scale, r.w * scale, r.h * scale};
}

// Attaches the buffer with its damage, asks for the next frame callback
// and commits.
void Commit(Buffer& b, const Rect* damage, int count) {
  wl_surface* surface = Surface();
  ApplyScale();
  wl_surface_attach(surface, b.buffer, 0, 0);
  if (!damage) {
    wl_surface_damage_buffer(surface, 0, 0, present.width, present.height);
  } else {
    for (int i = 0; i < count; ++i) {
      const Rect r = ToBuffer(damage[i]);
      wl_surface_damage_buffer(surface, r.x, r.y, r.w, r.h);
    }
  }
  if (!present.frameCallback) {
    present.frameCallback = wl_surface_frame(surface);
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(present.frameCallback),
                       Connection().backendQueue);
    wl_callback_add_listener(present.frameCallback, &kFrameListener, nullptr);
  }
  wl_surface_commit(surface);
  Flush();
  b.busy = true;
  b.frame = ++present.frame;
}

void Remember(const Rect* rects, int count) {
  present.lastWhole = rects == nullptr;
  present.lastCount = rects ? count : 0;
  for (int i = 0; i < present.lastCount; ++i) present.lastRects[i] = rects[i];
}

}  // namespace

bool PresentStart(const KitConfig& config) {
  const size_t count = size_t(config.width) * size_t(config.height);
  auto* pixels = static_cast<uint32_t*>(std::calloc(count, sizeof(uint32_t)));  // black
  if (!pixels) {
    KitError("cannot make the back screen (%d x %d): %s", config.width, config.height,
             std::strerror(ENOMEM));
    return false;
  }
  present.backScreen = BackScreen{pixels, config.width, config.height, config.width};
  TakeResized();
  if (!MakeBuffers()) {
    if (!present.memorySaid) KitError("cannot make the window's buffers");
    return false;
  }
  // A first, black frame maps the window: the compositor places it (floats
  // or tiles it) at its size now, and the focus can come before the
  // program's first frame.
  Commit(present.buffers[0], nullptr, 0);
  return true;
}

void PresentEnd() {
  if (present.frameCallback) wl_callback_destroy(present.frameCallback);
  FreeBuffers();
  std::free(present.backScreen.pixels);
  SmoothScaleFree(present.smooth);
  present = Present{};
}

BackScreen WindowBackScreen() {
  return present.backScreen;
}

void Placed() {
  if (TakeResized()) MakeBuffers();
  const DrawingAreaPlace& place = ViewPlace();
  if (!place.whole) {
    SmoothScaleMake(present.smooth, place.rect.w, place.rect.h, present.backScreen.width,
                    present.backScreen.height);
  }
}

bool RectsAtAnyScale() { return false; }

long PresentWhole() {
  if (TakeResized() && !MakeBuffers()) return 0;
  Buffer* b = FreeBuffer();
  if (!b) {
    present.sendWholeNext = true;
    return 0;
  }
  CopyWhole(b->pixels);
  Commit(*b, nullptr, 0);
  Remember(nullptr, 0);
  present.sendWholeNext = false;
  return long(present.width) * present.height;
}

long PresentRects(const Rect* rects, int count) {
  if (present.sendWholeNext || TakeResized()) return PresentWhole();
  Buffer* b = FreeBuffer();
  if (!b) {
    present.sendWholeNext = true;
    return 0;
  }
  // The buffer brought up to the frame before this one (it may hold an
  // older one), then this frame's rectangles copied; only those are said
  // damaged, since the compositor shows the frame before already.
  if (b->frame != present.frame) {
    if (b->frame != present.frame - 1 || present.lastWhole || b->frame == 0) {
      CopyWhole(b->pixels);
    } else {
      for (int i = 0; i < present.lastCount; ++i) CopyRect(b->pixels, present.lastRects[i]);
    }
  }
  long pixels = 0;
  for (int i = 0; i < count; ++i) {
    CopyRect(b->pixels, rects[i]);
    const Rect r = ToBuffer(rects[i]);
    pixels += long(r.w) * r.h;
  }
  Commit(*b, rects, count);
  Remember(rects, count);
  return pixels;
}

int RefreshHz() { return OutputRefreshHz(); }

// The compositor paces the flips: after a frame was sent, the wait ends
// when it asks for the next (its frame callback), or at the latest one
// refresh after the core's own wait, for a window it does not show (then
// it asks for none). Without a frame sent, the core's wait alone. The
// compositor's pings and released buffers are handled meanwhile; input
// waits for the next ProcessMessage.
void Sleep(long long nanoseconds) {
  const long long now = NowNs();
  const long long rest = nanoseconds > 0 ? nanoseconds : 0;
  if (present.frameCallback) {
    const int hz = RefreshHz() > 0 ? RefreshHz() : kDefaultRefreshHz;
    const long long until = now + rest + kNsPerSecond / hz;
    while (present.frameCallback) {
      const long long left = until - NowNs();
      if (left <= 0) break;
      WaitBackendQueue(left);
    }
    return;
  }
  const long long until = now + rest;
  for (;;) {
    const long long left = until - NowNs();
    if (left <= 0) break;
    WaitBackendQueue(left);
  }
}

}  // namespace wayland
