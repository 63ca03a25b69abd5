// Files fetched beside the page (see fetch.h). The fetch is awaited: the
// program's loop is suspended meanwhile (ASYNCIFY) and the page goes on.
#include "fetch.h"

#include <emscripten.h>

#include <cstdio>
#include <cstdlib>

namespace {

// The bytes into malloc'd memory; 0, or the HTTP status of a refusal, or
// -1 when nothing answered (no server, a file:// page, a network error), or
// -3 for a folder: an address ending in a slash, or one the server
// redirected to its address with a slash, as static servers answer for a
// folder named without it (with its listing or its index page).
EM_ASYNC_JS(int, FetchInto, (const char* path, unsigned char** bytes, double* size), {
  let data;
  try {
    const asked = UTF8ToString(path);
    if (asked.endsWith("/")) return -3;
    const response = await fetch(asked, {cache: "no-cache"});
    if (response.redirected && new URL(response.url).pathname.endsWith("/")) return -3;
    if (!response.ok) return response.status || -1;
    // The page counts the bytes while it shows its progress (loading.js).
    data = new Uint8Array(await (Module["readBody"] ? Module["readBody"](asked, response)
                                                    : response.arrayBuffer()));
  } catch (e) {
    return -1;
  }
  const at = _malloc(Math.max(data.length, 1));
  if (!at) return -2;
  HEAPU8.set(data, at);
  HEAPU32[bytes >> 2] = at;
  HEAPF64[size >> 3] = data.length;
  return 0;
});

}  // namespace

const char* WebFetch(const char* path, unsigned char** bytes, size_t* size) {
  double length = 0;
  *bytes = nullptr;
  const int status = FetchInto(path, bytes, &length);
  *size = static_cast<size_t>(length);
  switch (status) {
    case 0:
      return nullptr;
    case -1:
      return "the page cannot fetch it (no answer from the server)";
    case -2:
      return "no memory";
    case -3:
      return "not a regular file";
    case 404:
    case 410:
      return "No such file or directory";
    case 401:
    case 403:
      return "Permission denied";
    default: {
      static char words[64];
      std::snprintf(words, sizeof words, "the server answers HTTP %d", status);
      return words;
    }
  }
}
