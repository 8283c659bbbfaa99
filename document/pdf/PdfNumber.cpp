#include "document/pdf/PdfNumber.h"

#include <charconv>
#include <cmath>
#include <string>

namespace vd::files {

double parsePdfNumber(std::string_view text) {
  size_t i = 0;
  bool negative = false;
  while (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::string digits;
  size_t intStart = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  digits.append(intStart == i ? std::string_view("0") : text.substr(intStart, i - intStart));
  if (i < text.size() && text[i] == '.') {
    size_t fracStart = ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    if (i > fracStart) {
      digits += '.';
      digits.append(text.substr(fracStart, i - fracStart));
    }
  }
  double value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // Too many digits either way: a huge whole part or a fraction too small to hold.
    bool whole = digits.find_first_not_of('0') < digits.find('.');
    value = whole ? HUGE_VAL : 0;
  }
  (void)end;
  return negative ? -value : value;
}

}  // namespace vd::files
