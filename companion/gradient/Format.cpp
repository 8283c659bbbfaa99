#include "companion/gradient/Format.h"

#include "common/Numbers.h"
#include "common/Text.h"

#include <algorithm>
#include <cmath>

namespace vd::companion::GradTemplate {

namespace {

bool allHexDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
  });
}

}  // namespace

std::string hex(std::string_view text) {
  const std::string black = "000000";
  // Only spaces are trimmed: a line break stays in the text and so can never give a colour.
  std::string digits = upperASCII(trimSpaces(text));
  if (startsWith(digits, "#")) digits.erase(0, 1);
  if (!allHexDigits(digits)) return black;
  if (digits.size() == 3) return {digits[0], digits[0], digits[1], digits[1], digits[2], digits[2]};
  if (digits.size() == 6) return digits;
  return black;
}

std::string fmt(double value) {
  if (value == std::round(value)) return formatTrimmed(value, 0);
  // Four decimals cut back, keeping the sign of a small negative value ("-0").
  std::string text = formatFixed(value, 4);
  text.erase(text.find_last_not_of('0') + 1);
  if (text.ends_with('.')) text.pop_back();
  return text;
}

std::optional<double> number(std::string_view text) {
  auto value = parseFloatLiteral(replaceAll(text, ",", "."));
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

}  // namespace vd::companion::GradTemplate
