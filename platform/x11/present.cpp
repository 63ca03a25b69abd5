// The back screen and how it reaches the window (core/backend.h: the back
// screen and the flip).
//
// The back screen is the kit's backScreen of the drawing area's size, which the
// core's compositor draws into. Where the screen's pixels are the back screen's
// own words (32 bits, 8 a channel, red highest, in the order of this
// machine) and the window shows the drawing area pixel for pixel, the
// backScreen itself is what the server reads: shared with it through MIT-SHM,
// only the damaged rectangles are put, with no copy at all. Otherwise a
// window image in the screen's format holds what the window shows (the
// drawing area converted, scaled between black bars), and what changed of
// it is put. Where the server cannot share memory with the kit (a display
// over the network), the image goes in PutImage requests, in strips within
// the server's longest request.
//
// The server reads shared memory while it handles the request, later than
// the request is sent: before the back screen is drawn again, the kit waits for
// the reply to a request sent after the last put, which the server answers
// once it has done with the put (it has, long since, when the next frame
// comes).
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>
#include <xcb/shm.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/log.h"
#include "core/smooth.h"
#include "core/view.h"
#include "unix/window_system.h"
#include "x11/x11.h"

namespace x11 {
namespace {

// An image the server is given: pixels in the screen's format, and the
// shared-memory segment that holds them (0: none, they go in requests).
struct Image {
  uint8_t* data = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;  // bytes a row
  size_t bytes = 0;
  uint32_t segment = 0;
};

struct Present {
  int width = 0;  // the drawing area
  int height = 0;
  BackScreen backScreen;
  Image canvasImage;         // the back screen as an image: shared with the server where direct
  Image window;              // the window's own image; none while the back screen serves
  uint8_t* strip = nullptr;  // PutImage's rows of a rectangle, without shared memory
  size_t stripBytes = 0;
  uint8_t depth = 0;
  int bytesPerPixel = 4;
  bool direct = false;     // the screen's pixels are the back screen's words
  bool swapBytes = false;  // the server's byte order is not this machine's
  bool shared = false;     // MIT-SHM works on this connection
  uint32_t red[256] = {}, green[256] = {}, blue[256] = {};  // a channel's byte in the screen's format
  size_t maxRequestBytes = 0;
  xcb_gcontext_t gc = 0;
  bool putPending = false;
  unsigned int putMarker = 0;
  // A smooth scale's taps for the place (core/smooth.h), and a row of the
  // place scaled, before its conversion to the screen's format.
  SmoothScale smooth;
  uint32_t* smoothRow = nullptr;
  bool cannotDrawSaid = false;
};

Present present;

// The channel's values in the screen's format for each byte: its mask's
// bits, rounded.
void ChannelTable(uint32_t mask, uint32_t* table) {
  int shift = 0;
  while (mask && !((mask >> shift) & 1)) ++shift;
  const uint32_t top = mask >> shift;
  for (uint32_t c = 0; c < 256; ++c) table[c] = ((c * top + 127) / 255) << shift;
}

uint32_t Convert(uint32_t pixel) {
  uint32_t out = present.red[(pixel >> 16) & 0xFF] | present.green[(pixel >> 8) & 0xFF] |
                 present.blue[pixel & 0xFF];
  if (present.swapBytes) {
    out = present.bytesPerPixel == 4 ? __builtin_bswap32(out) : __builtin_bswap16(uint16_t(out));
  }
  return out;
}

void Store(uint8_t* to, int index, uint32_t pixel) {
  if (present.bytesPerPixel == 4) {
    std::memcpy(to + size_t(index) * 4, &pixel, 4);
  } else {
    const uint16_t half = uint16_t(pixel);
    std::memcpy(to + size_t(index) * 2, &half, 2);
  }
}

// The server can map the kit's memory only over a local socket.
bool LocalConnection() {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  return getsockname(server.fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
         address.ss_family == AF_UNIX;
}

bool SharedMemoryOffered() {
  const xcb_query_extension_reply_t* extension =
      xcb_get_extension_data(server.connection, &xcb_shm_id);
  if (!extension || !extension->present || !LocalConnection()) return false;
  const xcb_shm_query_version_cookie_t cookie = xcb_shm_query_version(server.connection);
  xcb_generic_error_t* error = nullptr;
  auto* version = static_cast<xcb_shm_query_version_reply_t*>(AwaitReply(cookie.sequence, &error));
  // Memory handed over as a descriptor: 1.2 and later.
  const bool offered = version && (version->major_version > 1 ||
                                   (version->major_version == 1 && version->minor_version >= 2));
  std::free(version);
  std::free(error);
  return offered;
}

// An image of width x height in the screen's format: in memory shared with
// the server where it can, else the kit's own.
bool MakeImage(Image* image, int width, int height, int stride) {
  *image = Image{};
  image->width = width;
  image->height = height;
  image->stride = stride;
  image->bytes = size_t(stride) * size_t(height);
  if (present.shared) {
    const int fd = memfd_create("kit-image", MFD_CLOEXEC);
    if (fd >= 0 && ftruncate(fd, off_t(image->bytes)) == 0) {
      void* mapped = mmap(nullptr, image->bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
      if (mapped != MAP_FAILED) {
        const uint32_t segment = xcb_generate_id(server.connection);
        // xcb closes the descriptor once it is sent.
        const xcb_void_cookie_t cookie =
            xcb_shm_attach_fd_checked(server.connection, segment, fd, 1);
        xcb_generic_error_t* error = xcb_request_check(server.connection, cookie);
        CheckConnection();
        if (!error) {
          image->data = static_cast<uint8_t*>(mapped);
          image->segment = segment;
          return true;
        }
        std::free(error);
        munmap(mapped, image->bytes);
        // Refused (a server that cannot map it): requests from now on.
        present.shared = false;
      } else {
        close(fd);
      }
    } else if (fd >= 0) {
      close(fd);
    }
  }
  image->data = static_cast<uint8_t*>(std::calloc(image->bytes, 1));
  return image->data != nullptr;
}

void FreeImage(Image* image) {
  if (image->segment) {
    xcb_shm_detach(server.connection, image->segment);
    munmap(image->data, image->bytes);
  } else {
    std::free(image->data);
  }
  *image = Image{};
}

int StrideOf(int width) { return (width * present.bytesPerPixel + 3) & ~3; }

// Whether the back screen itself reaches the window: pixel for pixel, in the
// screen's own format.
bool BackScreenServes() {
  return present.direct && ViewOneToOne();
}

// The last put done with: the server has read what it was given.
void AwaitPut() {
  if (!present.putPending) return;
  present.putPending = false;
  xcb_generic_error_t* error = nullptr;
  std::free(AwaitReply(present.putMarker, &error));
  if (error) EndForError(error);
}

void Sent() {
  present.putMarker = xcb_get_input_focus(server.connection).sequence;
  present.putPending = true;
  xcb_flush(server.connection);
}

// Puts the rectangle of `from` at (x, y) of `from`'s own coordinates into
// the window at (toX, toY).
void Put(const Image& from, int x, int y, int w, int h, int toX, int toY) {
  xcb_connection_t* c = server.connection;
  if (from.segment) {
    xcb_shm_put_image(c, server.window, present.gc, uint16_t(from.width), uint16_t(from.height),
                      uint16_t(x), uint16_t(y), uint16_t(w), uint16_t(h), int16_t(toX),
                      int16_t(toY), present.depth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, from.segment, 0);
    return;
  }
  // In strips of whole rows of the rectangle, each within the longest
  // request (its header aside).
  const int rowBytes = StrideOf(w);
  const size_t room = present.maxRequestBytes > 64 ? present.maxRequestBytes - 64 : 4;
  int rows = int(room / size_t(rowBytes));
  if (rows < 1) rows = 1;
  if (rows > h) rows = h;
  for (int top = 0; top < h; top += rows) {
    const int count = top + rows > h ? h - top : rows;
    const uint8_t* data = nullptr;
    if (x == 0 && rowBytes == from.stride) {
      data = from.data + size_t(y + top) * size_t(from.stride);
    } else {
      for (int r = 0; r < count; ++r) {
        std::memcpy(present.strip + size_t(r) * size_t(rowBytes),
                    from.data + size_t(y + top + r) * size_t(from.stride) +
                        size_t(x) * size_t(present.bytesPerPixel),
                    size_t(w) * size_t(present.bytesPerPixel));
      }
      data = present.strip;
    }
    xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, server.window, present.gc, uint16_t(w),
                  uint16_t(count), int16_t(toX), int16_t(toY + top), 0, present.depth,
                  uint32_t(size_t(rowBytes) * size_t(count)), data);
  }
}

// The rectangle of the back screen into the window image, each pixel a block of
// `scale` x `scale` at the place's offset.
void DrawScaled(const Rect& r, int scale, const Rect& place) {
  Image& to = present.window;
  for (int y = 0; y < r.h; ++y) {
    const uint32_t* from = present.backScreen.pixels +
                           size_t(r.y + y) * size_t(present.backScreen.pitch) + size_t(r.x);
    uint8_t* row = to.data + size_t(place.y + (r.y + y) * scale) * size_t(to.stride);
    const int left = place.x + r.x * scale;
    if (present.direct && scale == 1) {
      std::memcpy(row + size_t(left) * 4, from, size_t(r.w) * 4);
    } else {
      for (int x = 0; x < r.w; ++x) {
        const uint32_t pixel = Convert(from[x]);
        for (int s = 0; s < scale; ++s) Store(row, left + x * scale + s, pixel);
      }
    }
    const size_t bytes = size_t(r.w) * size_t(scale) * size_t(present.bytesPerPixel);
    for (int s = 1; s < scale; ++s) {
      std::memcpy(row + size_t(s) * size_t(to.stride) + size_t(left) * size_t(present.bytesPerPixel),
                  row + size_t(left) * size_t(present.bytesPerPixel), bytes);
    }
  }
}

// The whole back screen into the place, smoothly (core/smooth.h), each row
// converted to the screen's format.
void DrawSmooth(const Rect& place) {
  Image& to = present.window;
  const BackScreen& backScreen = present.backScreen;
  for (int y = 0; y < place.h; ++y) {
    SmoothScaleRow(present.smooth, backScreen.pixels, backScreen.pitch, y, present.smoothRow);
    uint8_t* row = to.data + size_t(place.y + y) * size_t(to.stride);
    for (int x = 0; x < place.w; ++x) Store(row, place.x + x, Convert(present.smoothRow[x]));
  }
}

void FreeTables() {
  SmoothScaleFree(present.smooth);
  std::free(present.smoothRow);
  present.smoothRow = nullptr;
}

bool SmoothReady(const Rect& place) {
  return present.smoothRow &&
         SmoothScaleFor(present.smooth, place.w, place.h, present.width, present.height);
}

bool MakeTables(const Rect& place) {
  if (SmoothReady(place)) return true;
  FreeTables();
  if (place.w <= 0 || place.h <= 0) return true;  // nothing to draw
  present.smoothRow = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) * size_t(place.w)));
  if (!present.smoothRow ||
      !SmoothScaleMake(present.smooth, place.w, place.h, present.width, present.height)) {
    FreeTables();
    return false;
  }
  return true;
}

// Room for the rows of any rectangle of an image of `bytes` put in
// requests.
bool StripFor(size_t bytes) {
  if (present.strip && present.stripBytes >= bytes) return true;
  std::free(present.strip);
  present.strip = static_cast<uint8_t*>(std::malloc(bytes));
  present.stripBytes = present.strip ? bytes : 0;
  return present.strip != nullptr;
}

// The window image for the window's size now, where the back screen does not
// serve; its strip buffer for requests.
bool MakeWindowImage() {
  const int width = server.width, height = server.height;
  if (present.window.data && present.window.width == width && present.window.height == height) {
    return true;
  }
  AwaitPut();
  FreeImage(&present.window);
  if (width <= 0 || height <= 0) return false;
  if (!MakeImage(&present.window, width, height, StrideOf(width))) return false;
  return present.window.segment || StripFor(present.window.bytes);
}

bool WindowImageReady() {
  if (MakeWindowImage()) return true;
  KitErrorOnce(present.cannotDrawSaid, "cannot draw into the window: %s", std::strerror(ENOMEM));
  return false;
}

}  // namespace

bool PresentStart(int width, int height) {
  present = Present{};
  present.width = width;
  present.height = height;
  const xcb_setup_t* setup = xcb_get_setup(server.connection);
  const xcb_visualtype_t& visual = *server.visual;
  present.depth = server.screen->root_depth;
  int bitsPerPixel = 0;
  for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem;
       xcb_format_next(&formats)) {
    if (formats.data->depth == present.depth) bitsPerPixel = formats.data->bits_per_pixel;
  }
  const bool trueColour = visual._class == XCB_VISUAL_CLASS_TRUE_COLOR ||
                          visual._class == XCB_VISUAL_CLASS_DIRECT_COLOR;
  if (present.depth < 15) {
    KitError("cannot create a renderer: the display has %d bits a pixel; the kit needs 16 or 24",
             present.depth);
    return false;
  }
  if (!trueColour || (bitsPerPixel != 32 && bitsPerPixel != 16)) {
    KitError(
        "cannot create a renderer: the display's pixel format is not one the kit can draw to "
        "(depth %d, %d bits a pixel, visual class %d)",
        present.depth, bitsPerPixel, visual._class);
    return false;
  }
  present.bytesPerPixel = bitsPerPixel / 8;
  ChannelTable(visual.red_mask, present.red);
  ChannelTable(visual.green_mask, present.green);
  ChannelTable(visual.blue_mask, present.blue);
  const bool littleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
  present.swapBytes = (setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST) != littleEndian;
  present.direct = bitsPerPixel == 32 && visual.red_mask == 0xFF0000 &&
                   visual.green_mask == 0xFF00 && visual.blue_mask == 0xFF && !present.swapBytes;
  present.maxRequestBytes = size_t(xcb_get_maximum_request_length(server.connection)) * 4;
  present.shared = SharedMemoryOffered();

  present.gc = xcb_generate_id(server.connection);
  const uint32_t noExposures = 0;
  xcb_create_gc(server.connection, present.gc, server.window, XCB_GC_GRAPHICS_EXPOSURES,
                &noExposures);

  // The back screen: shared with the server where it can go as it is.
  bool made = false;
  if (present.direct && present.shared) {
    made = MakeImage(&present.canvasImage, width, height, width * 4);
  }
  if (!made) {
    present.canvasImage = Image{};
    present.canvasImage.width = width;
    present.canvasImage.height = height;
    present.canvasImage.stride = width * 4;
    present.canvasImage.bytes = size_t(width) * size_t(height) * 4;
    present.canvasImage.data = static_cast<uint8_t*>(std::calloc(present.canvasImage.bytes, 1));
    if (!present.canvasImage.data) {
      KitError("cannot make the back screen: %s", std::strerror(ENOMEM));
      return false;
    }
  }
  if (!present.canvasImage.segment && !StripFor(present.canvasImage.bytes)) {
    KitError("cannot make the back screen: %s", std::strerror(ENOMEM));
    return false;
  }
  std::memset(present.canvasImage.data, 0, present.canvasImage.bytes);  // black
  present.backScreen =
      BackScreen{reinterpret_cast<uint32_t*>(present.canvasImage.data), width, height, width};
  return true;
}

void PresentEnd() {
  if (!server.connection) return;
  if (present.putPending && !xcb_connection_has_error(server.connection)) AwaitPut();
  FreeImage(&present.window);
  FreeImage(&present.canvasImage);
  FreeTables();
  std::free(present.strip);
  if (present.gc) xcb_free_gc(server.connection, present.gc);
  present = Present{};
}

BackScreen WindowBackScreen() {
  AwaitPut();
  return present.backScreen;
}

void WindowSize(int* width, int* height) {
  *width = server.width;
  *height = server.height;
}

// A window image is made for the new place where the back screen no longer
// serves as it is, with the scale's tables where it is smooth.
void Placed() {
  if (BackScreenServes()) return;
  if (!WindowImageReady()) return;
  const DrawingAreaPlace& place = ViewPlace();
  if (!place.whole && !MakeTables(place.rect)) {
    KitErrorOnce(present.cannotDrawSaid, "cannot draw into the window: %s", std::strerror(ENOMEM));
  }
}

bool RectsAtAnyScale() { return false; }

long PresentWhole() {
  if (BackScreenServes()) {
    Put(present.canvasImage, 0, 0, present.width, present.height, 0, 0);
    Sent();
    return long(present.width) * present.height;
  }
  if (!WindowImageReady()) return 0;
  const DrawingAreaPlace& place = ViewPlace();
  std::memset(present.window.data, 0, present.window.bytes);  // the bars: black in any format
  if (place.whole) {
    const int scale = present.width > 0 ? place.rect.w / present.width : 1;
    DrawScaled(Rect{0, 0, present.width, present.height}, scale, place.rect);
  } else if (SmoothReady(place.rect)) {
    DrawSmooth(place.rect);
  }
  Put(present.window, 0, 0, present.window.width, present.window.height, 0, 0);
  Sent();
  return long(present.window.width) * present.window.height;
}

// Only where the drawing area is shown pixel for pixel or scaled by a
// whole number (the core sends the whole otherwise).
long PresentRects(const Rect* rects, int count) {
  long pixels = 0;
  if (BackScreenServes()) {
    for (int i = 0; i < count; ++i) {
      const Rect& r = rects[i];
      Put(present.canvasImage, r.x, r.y, r.w, r.h, r.x, r.y);
      pixels += long(r.w) * r.h;
    }
    Sent();
    return pixels;
  }
  if (!WindowImageReady()) return 0;
  const Rect& place = ViewPlace().rect;
  const int scale = present.width > 0 ? place.w / present.width : 1;
  for (int i = 0; i < count; ++i) {
    const Rect& r = rects[i];
    DrawScaled(r, scale, place);
    const int x = place.x + r.x * scale, y = place.y + r.y * scale;
    Put(present.window, x, y, r.w * scale, r.h * scale, x, y);
    pixels += long(r.w) * scale * r.h * scale;
  }
  Sent();
  return pixels;
}

int RefreshHz() { return server.refreshHz; }

void Sleep(long long nanoseconds) {
  if (nanoseconds <= 0) return;  // due now: nothing to wait for
  timespec wait{time_t(nanoseconds / 1'000'000'000), long(nanoseconds % 1'000'000'000)};
  while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

}  // namespace x11
