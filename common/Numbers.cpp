#include "common/Numbers.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace vd {

namespace {

bool allDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

std::optional<int64_t> parseInt(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (!allDigits(text)) return std::nullopt;
  uint64_t magnitude = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (negative) {
    if (magnitude > uint64_t(INT64_MAX) + 1) return std::nullopt;
    return magnitude == uint64_t(INT64_MAX) + 1 ? INT64_MIN : -int64_t(magnitude);
  }
  if (magnitude > uint64_t(INT64_MAX)) return std::nullopt;
  return int64_t(magnitude);
}

std::optional<uint64_t> parseUnsigned(std::string_view text) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (!allDigits(text)) return std::nullopt;
  uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> parseDoublePrefix(std::string_view text, size_t* used) {
  *used = 0;
  size_t start = 0;
  if (!text.empty() && text[0] == '+') {
    // from_chars refuses a leading "+"; "+-1" must stay refused.
    if (text.size() < 2 || text[1] == '-' || text[1] == '+') return std::nullopt;
    start = 1;
  }
  std::string_view rest = text.substr(start);
  // Only plain decimal forms: from_chars would also accept "inf", "nan" and hex with the
  // hex format, which outside text must not produce.
  size_t i = rest.empty() || rest[0] != '-' ? 0 : 1;
  if (i >= rest.size() || !((rest[i] >= '0' && rest[i] <= '9') || rest[i] == '.')) return std::nullopt;
  double value = 0;
  auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value,
                                   std::chars_format::general);
  if (ec == std::errc::result_out_of_range) return std::nullopt;
  if (ec != std::errc() || !std::isfinite(value)) return std::nullopt;
  *used = start + size_t(end - rest.data());
  return value;
}

std::optional<double> parseDouble(std::string_view text) {
  size_t used = 0;
  auto value = parseDoublePrefix(text, &used);
  if (!value || used != text.size()) return std::nullopt;
  return value;
}

std::optional<double> parseFloatLiteral(std::string_view text) {
  // strtod would skip leading white space, line breaks included.
  if (text.empty() || text[0] == ' ' || (text[0] >= '\t' && text[0] <= '\r')) return std::nullopt;
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
  const std::string terminated(text);  // an embedded NUL stops strtod early and fails below
  char* end = nullptr;
  double value = strtod_l(terminated.c_str(), &end, cLocale);
  if (end != terminated.c_str() + terminated.size()) return std::nullopt;
  return value;
}

std::string formatShortest(double value) {
  if (!std::isfinite(value)) return "0";
  if (value == 0) return "0";
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  (void)ec;
  return std::string(buf, end);
}

std::string formatFixed(double value, int decimals) {
  if (!std::isfinite(value)) value = 0;
  char buf[400];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  if (ec != std::errc()) return "0";
  return std::string(buf, end);
}

std::string formatTrimmed(double value, int decimals) {
  std::string s = formatFixed(value, decimals);
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  if (s == "-0") s.erase(0, 1);
  return s;
}

std::string formatInt(int64_t value) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  (void)ec;
  return std::string(buf, end);
}

}  // namespace vd
