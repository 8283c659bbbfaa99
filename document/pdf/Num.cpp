#include "document/pdf/PDFToSVG.h"

#include "common/Numbers.h"

#include <charconv>
#include <cmath>

namespace vd::files {

std::string PDFToSVG::num(double x) {
  // NaN and the infinities would make the SVG unreadable; they are written as 0.
  if (!std::isfinite(x)) return "0";
  double y = std::round(x * 100) / 100;
  if (!std::isfinite(y)) return "0";
  constexpr double kTwo63 = 9223372036854775808.0;
  if (y == std::floor(y) && y >= -kTwo63 && y < kTwo63) {
    return y == 0 ? "0" : formatInt(static_cast<int64_t>(y));
  }
  char buffer[32];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, y, std::chars_format::general, 6);
  return std::string(buffer, result.ptr);
}

}  // namespace vd::files
