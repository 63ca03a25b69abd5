// The kit's configuration (window mode, drawing area, colour depth), set
// before InitKit and kept by EndKit, and whether the kit is running, with
// the one refusal of an operation that needs a running kit.
#pragma once

struct KitConfig {
  int windowed = 1;
  int width = 800;
  int height = 600;
  int colorBits = 16;
};

// The size the default font is drawn at until SetFontSize says otherwise.
inline constexpr int kDefaultFontSize = 16;

// The largest drawing area a side, and so the largest window the kit asks for.
inline constexpr int kMaxScreenSide = 16384;

const KitConfig& Config();
bool KitRunning();
void SetKitRunning(bool running);  // the lifecycle's (lifecycle.h)

// An operation that needs a running kit, called before InitKit or after
// EndKit: says "OPERATION: the kit is not initialised" (or "OPERATION
// 'SUBJECT': ...", naming a file) and returns true.
bool KitRefuse(const char* operation, const char* subject = nullptr);
