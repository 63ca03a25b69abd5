// Files fetched beside the page (see fetch.h), through the page's side in
// fetch_library.js. Each wait for the network (the answer, the next piece
// of a body, a skip) is awaited: the program's loop is suspended meanwhile
// (ASYNCIFY) and the page goes on. What has already arrived is taken
// without a suspension.
#include "web/fetch.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
int kit_fetch_open(const char* path, int* id, double* size, char* encoding);
int kit_fetch_take(int id, void* to, size_t count);
double kit_fetch_drop(int id, double count);
int kit_fetch_more(int id);
int kit_fetch_skip(int id, double count);
int kit_fetch_code(int id);
void kit_fetch_close(int id);
}

namespace {

// fetch_library.js's codes.
enum FetchCode {
  kNoAnswer = -1,
  kFolder = -3,
  kStalled = -4,
  kRedirects = -5,
  kEncoding = -6,
  kBrokenOff = -7,
};

// The fetches' words for a code; the encoding named where it matters.
const char* Words(int code, const char* encoding) {
  static char words[96];
  switch (code) {
    case kNoAnswer:
      return "the page cannot fetch it (no answer from the server)";
    case kFolder:
      return "not a regular file";
    case kStalled:
      std::snprintf(words, sizeof words,
                    "the server stopped sending it (nothing came for %d s)", kWebStallSeconds);
      return words;
    case kRedirects:
      return "too many redirects (the server keeps sending the page elsewhere)";
    case kEncoding:
      std::snprintf(words, sizeof words, "its %s encoding from the server is damaged or cut short",
                    encoding && *encoding ? encoding : "content");
      return words;
    case kBrokenOff:
      return "the server broke off sending it";
    case 404:
    case 410:
      return "No such file or directory";
    case 401:
    case 403:
      return "Permission denied";
    default:
      std::snprintf(words, sizeof words, "the server answers HTTP %d", code);
      return words;
  }
}

// A body that ended before the length the server told: the file ends
// there, as far as the page can read it.
const char* EndsEarly(const WebStream& stream) {
  static char words[112];
  std::snprintf(words, sizeof words, "the file ends too early (the page got %llu of its %llu bytes)",
                static_cast<unsigned long long>(stream.got),
                static_cast<unsigned long long>(stream.size));
  return words;
}

// The reason a body cannot be read on, kept in the stream.
const char* Broken(WebStream& stream, int code) {
  stream.failed = code == kBrokenOff && stream.sized ? EndsEarly(stream)
                                                     : Words(code, stream.encoding);
  return stream.failed;
}

}  // namespace

const char* WebStreamOpen(const char* path, WebStream* stream) {
  *stream = WebStream{};
  double size = -1;
  const int code = kit_fetch_open(path, &stream->id, &size, stream->encoding);
  if (code != 0) {
    stream->id = 0;
    return Words(code, nullptr);
  }
  stream->sized = size >= 0;
  stream->size = stream->sized ? uint64_t(size) : 0;
  return nullptr;
}

long WebStreamRead(WebStream& stream, void* to, size_t count) {
  if (stream.failed) return -1;
  while (count > 0 && !stream.ended) {
    const int n = kit_fetch_take(stream.id, to, count);
    if (n > 0) {
      stream.got += uint64_t(n);
      return n;
    }
    if (n == 0) {
      stream.ended = true;
      break;
    }
    const int code = n == -1 ? kit_fetch_code(stream.id) : kit_fetch_more(stream.id);
    if (code != 0) return Broken(stream, code), -1;
  }
  return 0;
}

bool WebStreamSkip(WebStream& stream, uint64_t count) {
  if (stream.failed) return false;
  if (stream.ended) return true;
  const double dropped = kit_fetch_drop(stream.id, double(count));
  stream.got += uint64_t(dropped);
  count -= uint64_t(dropped);
  if (count == 0) return true;
  const int code = kit_fetch_skip(stream.id, double(count));
  stream.got += count;  // or past the end, which reads then find
  if (code == 0) return true;
  Broken(stream, code);
  return false;
}

void WebStreamClose(WebStream& stream) {
  if (stream.id) kit_fetch_close(stream.id);
  stream = WebStream{};
}

const char* WebStreamReadAll(WebStream& stream, unsigned char** bytes, size_t* size) {
  *bytes = nullptr;
  *size = 0;
  // The length told, else a guess that grows.
  size_t capacity = stream.sized ? size_t(stream.size - stream.got) : size_t{1} << 16;
  size_t have = 0;
  auto* data = static_cast<unsigned char*>(std::malloc(capacity ? capacity : 1));
  const char* failed = data ? nullptr : "no memory";
  while (!failed) {
    if (have == capacity) {
      if (stream.sized) break;  // all the length told has come
      auto* grown = static_cast<unsigned char*>(std::realloc(data, capacity * 2));
      if (!grown) {
        failed = "no memory";
        break;
      }
      data = grown;
      capacity *= 2;
    }
    const long got = WebStreamRead(stream, data + have, capacity - have);
    if (got < 0) failed = stream.failed;
    if (got <= 0) break;
    have += size_t(got);
  }
  if (!failed && stream.sized && stream.got < stream.size) failed = EndsEarly(stream);
  if (failed) {
    std::free(data);
    return failed;
  }
  *bytes = data;
  *size = have;
  return nullptr;
}

const char* WebFetch(const char* path, unsigned char** bytes, size_t* size) {
  *bytes = nullptr;
  *size = 0;
  WebStream stream;
  if (const char* refused = WebStreamOpen(path, &stream)) return refused;
  const char* failed = WebStreamReadAll(stream, bytes, size);
  WebStreamClose(stream);
  return failed;
}
