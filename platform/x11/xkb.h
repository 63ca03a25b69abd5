// The XKB extension's requests. Its header names a field `explicit`, a
// word C++ keeps for itself: renamed while the header is read.
#pragma once

#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
