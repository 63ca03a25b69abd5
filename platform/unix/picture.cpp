// Pictures on Linux (see picture.h).
#include "unix/picture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/log.h"
#include "core/pictures.h"
#include "core/png.h"
#include "spng/decode.h"

// Opened without blocking, the descriptor itself is checked: what the path
// names may change between a look and an open (a file swapped for a FIFO,
// whose open would block until a writer came).
const char* BackendOpenPicture(const char* path, PictureFile* file) {
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  struct stat info;
  const char* refusal = nullptr;
  if (fstat(fd, &info) != 0) {
    refusal = std::strerror(errno);
  } else if (!S_ISREG(info.st_mode)) {
    refusal = "not a regular file";
  }
  if (refusal) {
    close(fd);
    return refusal;
  }
  file->handle = reinterpret_cast<void*>(intptr_t{fd});
  file->size = uint64_t(info.st_size);
  return nullptr;
}

long BackendReadPicture(PictureFile& file, void* to, size_t count) {
  const int fd = int(reinterpret_cast<intptr_t>(file.handle));
  ssize_t got;
  do {
    got = read(fd, to, count);
  } while (got < 0 && errno == EINTR);
  return long(got);
}

bool BackendSkipPicture(PictureFile& file, uint64_t count) {
  const int fd = int(reinterpret_cast<intptr_t>(file.handle));
  return lseek(fd, off_t(count), SEEK_CUR) >= 0;
}

void BackendClosePicture(PictureFile& file) {
  close(int(reinterpret_cast<intptr_t>(file.handle)));
  file = PictureFile{};
}

const char* BackendDecodePicture(PngStream& stream, DecodedPicture* out) {
  return SpngDecode(stream, out);
}

bool DecodeBuiltInPng(const unsigned char* bytes, size_t size, const char* name,
                      DecodedPicture* out) {
  PngMemory memory{bytes, size, 0};
  PngStream stream;
  const char* failed = DecodePng(stream, PngMemorySource(memory), name, out);
  if (failed) KitError("cannot load %s: %s", name, failed);
  return !failed;
}
