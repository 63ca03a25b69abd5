// Files beside the page: what the desktop kits open from the working
// folder, the web kit fetches from the page's own address.
//
// A fetch is read as its body arrives (a stream reader): the bytes asked
// for are copied into the program's memory, the bytes skipped are dropped
// as they come, never held. A fetch that makes no progress for
// kWebStallSeconds (no answer, or no more of its body) is given up.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int kWebStallSeconds = 10;

// A fetch under way.
struct WebStream {
  int id = 0;           // the page's side's (fetch.cpp)
  bool sized = false;   // the server told the body's length: `size`
  uint64_t size = 0;
  uint64_t got = 0;     // bytes of the body taken so far (read or skipped)
  bool ended = false;   // the body ended (at `size`, or before it)
  char encoding[16] = {};  // the content encoding the server told ("gzip"), if any
  const char* failed = nullptr;  // why the body could not be read on
};

// Starts fetching the file at `path`, relative to the page (revalidated
// with the server, so that a replaced file is seen), and waits for the
// answer's headers. Null on success; the reason otherwise, in the words
// the desktop kits use for the same case where there are such ("No such
// file or directory", "not a regular file" for a folder).
const char* WebStreamOpen(const char* path, WebStream* stream);
// Up to `count` bytes of the body: the count, 0 at its end, -1 when it
// cannot be read on (stream->failed says why: a body broken off before the
// length the server told is a file that ends too early).
long WebStreamRead(WebStream& stream, void* to, size_t count);
// Drops the next `count` bytes of the body as they arrive. A skip past the
// body's end is allowed, as lseek allows it: reads there find nothing.
// False when it cannot be read on.
bool WebStreamSkip(WebStream& stream, uint64_t count);
// Stops the fetch (what has not arrived is not waited for).
void WebStreamClose(WebStream& stream);

// The rest of the body, whole, into malloc'd memory (at least one byte
// allocated, *size may be 0): null on success; the reason otherwise, a
// body shorter than the length told included.
const char* WebStreamReadAll(WebStream& stream, unsigned char** bytes, size_t* size);

// Fetches the whole file: null on success, with its bytes malloc'd in
// *bytes (at least one byte allocated, *size may be 0); the reason
// otherwise, as WebStreamOpen and WebStreamRead give it.
const char* WebFetch(const char* path, unsigned char** bytes, size_t* size);
