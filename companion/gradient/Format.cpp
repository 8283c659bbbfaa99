#include "companion/gradient/Format.h"

#include "common/Numbers.h"
#include "common/Text.h"
#include "companion/gradient/StyleTokens.h"

#include <algorithm>

namespace vd::companion::GradTemplate {

namespace {

bool hasLineBreak(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i)
    if (lineBreakAt(text, i)) return true;
  return false;
}

bool allHexDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
  });
}

}  // namespace

std::string hex(std::string_view text) {
  const std::string black = "000000";
  // Only spaces are trimmed: a line break stays in the text and so can never give a colour.
  if (hasLineBreak(text)) return black;
  std::string digits = upperASCII(trim(text));
  if (startsWith(digits, "#")) digits.erase(0, 1);
  if (!allHexDigits(digits)) return black;
  if (digits.size() == 3) return {digits[0], digits[0], digits[1], digits[1], digits[2], digits[2]};
  if (digits.size() == 6) return digits;
  return black;
}

std::string fmt(double value) {
  // Whole values have nothing after the point to keep, so one rule writes both kinds.
  return formatTrimmed(value, 4);
}

std::optional<double> number(std::string_view text) {
  return parseDouble(replaceAll(text, ",", "."));
}

}  // namespace vd::companion::GradTemplate
