#include "document/pdf/PDFToSVG.h"

#include <charconv>
#include <cmath>

namespace vd::files {

std::string PDFToSVG::num(double x) {
  std::string text;
  appendNum(text, x);
  return text;
}

void PDFToSVG::appendNum(std::string& to, double x) {
  double y = std::round(x * 100) / 100;
  // NaN and the infinities would make the SVG unreadable; they are written as 0.
  if (!std::isfinite(y)) {
    to += '0';
    return;
  }
  char buffer[32];
  char* end;
  constexpr double kTwo63 = 9223372036854775808.0;
  if (y == std::floor(y) && y >= -kTwo63 && y < kTwo63) {
    end = std::to_chars(buffer, buffer + sizeof buffer, y == 0 ? int64_t{0} : static_cast<int64_t>(y)).ptr;
  } else {
    end = std::to_chars(buffer, buffer + sizeof buffer, y, std::chars_format::general, 6).ptr;
  }
  to.append(buffer, end);
}

}  // namespace vd::files
