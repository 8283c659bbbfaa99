#include "common/Url.h"

#include "common/Text.h"

namespace vd {

namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isSchemeText(std::string_view s) {
  if (s.empty() || !isAlpha(s[0])) return false;
  for (char c : s)
    if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return false;
  return true;
}

}  // namespace

std::optional<UrlParts> parseUrl(std::string_view text) {
  for (unsigned char c : text)
    if (c <= 0x20 || c >= 0x7F) return std::nullopt;

  UrlParts url;
  std::string_view rest = text;
  if (auto hash = rest.find('#'); hash != std::string_view::npos) {
    url.fragment = std::string(rest.substr(hash + 1));
    rest = rest.substr(0, hash);
  }
  if (auto q = rest.find('?'); q != std::string_view::npos) {
    url.query = std::string(rest.substr(q + 1));
    rest = rest.substr(0, q);
  }
  // A ":" before the first "/" ends the scheme; a first segment may not hold one otherwise.
  auto colon = rest.find(':');
  if (colon != std::string_view::npos && colon < rest.find('/')) {
    if (!isSchemeText(rest.substr(0, colon))) return std::nullopt;
    url.scheme = std::string(rest.substr(0, colon));
    rest = rest.substr(colon + 1);
  }
  if (startsWith(rest, "//")) {
    rest = rest.substr(2);
    auto end = rest.find('/');
    std::string_view authority = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    if (auto at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
    auto portColon = authority.rfind(':');
    if (portColon != std::string_view::npos && authority.find(']', portColon) == std::string_view::npos) {
      std::string_view port = authority.substr(portColon + 1);
      for (char c : port)
        if (!isDigit(c)) return std::nullopt;
      if (!port.empty()) url.port = std::string(port);
      authority = authority.substr(0, portColon);
    }
    auto host = percentDecode(authority);
    if (!host) return std::nullopt;
    url.host = *host;
  }
  url.path = std::string(rest);
  return url;
}

std::optional<std::string> percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    int h = hexValue(text[i + 1]);
    int l = hexValue(text[i + 2]);
    if (h < 0 || l < 0) return std::nullopt;
    out += char(h * 16 + l);
    i += 2;
  }
  if (!isValidUTF8(out)) return std::nullopt;
  return out;
}

std::vector<std::pair<std::string, std::optional<std::string>>> queryItems(std::string_view query) {
  auto decoded = [](std::string_view s) { return percentDecode(s).value_or(std::string(s)); };
  std::vector<std::pair<std::string, std::optional<std::string>>> items;
  for (const auto& piece : split(query, '&')) {
    auto eq = piece.find('=');
    if (eq == std::string::npos) items.emplace_back(decoded(piece), std::nullopt);
    else items.emplace_back(decoded(std::string_view(piece).substr(0, eq)),
                            decoded(std::string_view(piece).substr(eq + 1)));
  }
  return items;
}

}  // namespace vd
