// Files beside the page: what the desktop kits open from the working
// folder, the web kit fetches from the page's own address.
#pragma once

#include <cstddef>

// Fetches the file at `path`, relative to the page, whole (revalidated
// with the server, so that a replaced file is seen). Null on success, with
// its bytes malloc'd in *bytes (at least one byte allocated, *size may be
// 0); the reason otherwise, in the words the desktop kits use for the same
// case where there are such ("No such file or directory", "not a regular
// file" for a folder).
const char* WebFetch(const char* path, unsigned char** bytes, size_t* size);
