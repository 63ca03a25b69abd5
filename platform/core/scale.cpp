// The desktop's scale (see scale.h).
#include "core/scale.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// The resolution a desktop at 100 % reports.
constexpr double kBaseDpi = 96;
// Larger scales are taken for a mistake in the setting (no screen is 30 times
// a 96-dpi one); the work area bounds the window anyway.
constexpr double kMostScale = 16;

// A positive number, the whole text; 0 otherwise.
double PositiveNumber(const char* text, const char* end) {
  char buffer[32];
  const size_t length = static_cast<size_t>(end - text);
  if (length == 0 || length >= sizeof buffer) return 0;
  std::memcpy(buffer, text, length);
  buffer[length] = '\0';
  char* stop = nullptr;
  errno = 0;
  const double value = std::strtod(buffer, &stop);
  while (*stop == ' ' || *stop == '\t') ++stop;
  if (errno != 0 || stop == buffer || *stop != '\0' || !(value > 0)) return 0;
  return value;
}

// Xft.dpi's value in the resource database's text ("name:\tvalue" lines,
// as xrdb writes them); 0 when absent or not a number.
double XftDpi(const char* resources) {
  constexpr char kName[] = "Xft.dpi:";
  for (const char* line = resources; line && *line;) {
    const char* end = std::strchr(line, '\n');
    if (!end) end = line + std::strlen(line);
    if (std::strncmp(line, kName, sizeof kName - 1) == 0) {
      const char* value = line + sizeof kName - 1;
      while (value < end && (*value == ' ' || *value == '\t')) ++value;
      return PositiveNumber(value, end);
    }
    line = *end ? end + 1 : end;
  }
  return 0;
}

bool Fits(double scale, int areaWidth, int areaHeight, int workWidth, int workHeight) {
  if (workWidth <= 0 || workHeight <= 0) return true;
  return std::lround(areaWidth * scale) <= workWidth && std::lround(areaHeight * scale) <= workHeight;
}

}  // namespace

double DesktopScaleOfX(const char* gdkScale, const char* resources) {
  double scale = 0;
  if (gdkScale && *gdkScale) {
    const double asked = PositiveNumber(gdkScale, gdkScale + std::strlen(gdkScale));
    if (asked == std::floor(asked)) scale = asked;
  }
  if (scale == 0) scale = XftDpi(resources) / kBaseDpi;
  if (!(scale >= 1)) return 1;
  return scale > kMostScale ? kMostScale : scale;
}

void WindowSizeForScale(double scale, int areaWidth, int areaHeight, int workWidth, int workHeight,
                        int* width, int* height) {
  if (!(scale >= 1)) scale = 1;
  if (!Fits(scale, areaWidth, areaHeight, workWidth, workHeight)) {
    double whole = std::ceil(scale) - 1;
    while (whole > 1 && !Fits(whole, areaWidth, areaHeight, workWidth, workHeight)) --whole;
    scale = whole < 1 ? 1 : whole;
  }
  *width = static_cast<int>(std::lround(areaWidth * scale));
  *height = static_cast<int>(std::lround(areaHeight * scale));
}
