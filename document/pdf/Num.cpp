#include "document/pdf/PDFToSVG.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace vd::files {
namespace {

constexpr double kTwo63 = 9223372036854775808.0;

}  // namespace

std::string PDFToSVG::num(double x) {
  std::string text;
  appendNum(text, x);
  return text;
}

void PDFToSVG::appendNum(std::string& to, double x) {
  char buffer[kNumChars];
  to.append(buffer, writeNum(buffer, x));
}

char* PDFToSVG::writeNum(char* to, double x) {
  double hundredths = std::round(x * 100);
  double y = hundredths / 100;
  // NaN and the infinities would make the SVG unreadable; they are written as 0.
  if (!std::isfinite(y)) {
    *to = '0';
    return to + 1;
  }
  char* const limit = to + kNumChars;
  if (std::fabs(hundredths) < 1e6) {
    // At most six digits: "%g" prints them exactly, so the digits come straight from the integer.
    // Nearly every coordinate of a page takes this way.
    auto k = static_cast<int64_t>(hundredths);
    if (k < 0) *to++ = '-';
    uint64_t magnitude = k < 0 ? uint64_t(-k) : uint64_t(k);
    to = std::to_chars(to, limit, magnitude / 100).ptr;
    if (unsigned fraction = unsigned(magnitude % 100)) {
      *to++ = '.';
      *to++ = char('0' + fraction / 10);
      if (fraction % 10 != 0) *to++ = char('0' + fraction % 10);
    }
    return to;
  }
  if (y == std::floor(y) && y >= -kTwo63 && y < kTwo63) return std::to_chars(to, limit, static_cast<int64_t>(y)).ptr;
  return std::to_chars(to, limit, y, std::chars_format::general, 6).ptr;
}

}  // namespace vd::files
