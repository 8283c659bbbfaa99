#include "companion/gradient/StyleTokens.h"

namespace vd::companion::GradTemplate {

namespace {

// Byte length of the line break at text[i], or 0 when there is none; CR LF counts as two.
size_t lineBreakAt(std::string_view text, size_t i) {
  char c = text[i];
  if (c == '\n' || c == '\r' || c == '\v' || c == '\f') return 1;
  std::string_view rest = text.substr(i);
  if (rest.starts_with("\xC2\x85")) return 2;
  if (rest.starts_with("\xE2\x80\xA8") || rest.starts_with("\xE2\x80\xA9")) return 3;
  return 0;
}

}  // namespace

std::vector<std::string_view> styleTokens(std::string_view part) {
  std::vector<std::string_view> tokens;
  size_t start = 0, i = 0;
  auto cut = [&](size_t end) {
    if (end > start) tokens.push_back(part.substr(start, end - start));
  };
  while (i < part.size()) {
    size_t sep = part[i] == ' ' || part[i] == '\t' ? 1 : lineBreakAt(part, i);
    if (sep == 0) {
      ++i;
      continue;
    }
    cut(i);
    i += sep;
    start = i;
  }
  cut(part.size());
  return tokens;
}

}  // namespace vd::companion::GradTemplate
