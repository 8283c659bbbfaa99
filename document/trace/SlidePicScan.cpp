#include "document/trace/SlidePicScan.h"

#include <string>

namespace vd::files::SlidePicScan {

namespace {

bool wordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool digit(char c) { return c >= '0' && c <= '9'; }

// Whether a word boundary lies before text[at].
bool boundary(std::string_view text, size_t at) {
  bool before = at > 0 && wordChar(text[at - 1]);
  bool after = at < text.size() && wordChar(text[at]);
  return before != after;
}

// The next position from `from` where `head` starts and a word boundary follows it.
size_t nextHead(std::string_view text, std::string_view head, size_t from) {
  for (size_t at = text.find(head, from); at != std::string_view::npos; at = text.find(head, at + 1))
    if (boundary(text, at + head.size())) return at;
  return std::string_view::npos;
}

}  // namespace

std::optional<std::string_view> sourceRect(std::string_view text) {
  size_t at = nextHead(text, "<a:srcRect", 0);
  if (at == std::string_view::npos) return std::nullopt;
  // "[^>]*>" runs to the next ">"; without one no later start can match either.
  size_t close = text.find('>', at);
  if (close == std::string_view::npos) return std::nullopt;
  return text.substr(at, close + 1 - at);
}

std::optional<std::string_view> inset(std::string_view element, std::string_view side) {
  if (side.empty()) return std::nullopt;
  for (size_t at = element.find(side); at != std::string_view::npos; at = element.find(side, at + 1)) {
    if (!boundary(element, at)) continue;
    size_t i = at + side.size();
    if (element.substr(i, 2) != "=\"") continue;
    i += 2;
    size_t start = i;
    if (i < element.size() && element[i] == '-') ++i;
    size_t digits = i;
    while (i < element.size() && digit(element[i])) ++i;
    if (i == digits || i >= element.size() || element[i] != '"') continue;
    return element.substr(start, i - start);
  }
  return std::nullopt;
}

std::optional<std::string_view> embed(std::string_view text, std::string_view head) {
  constexpr std::string_view key = "r:embed=\"";
  size_t at = nextHead(text, head, 0);
  while (at != std::string_view::npos) {
    // "[^>]*" may reach up to the next ">", and being greedy it takes the last key before it
    // whose value is closed.
    size_t from = at + head.size();
    size_t limit = text.find('>', from);
    if (limit == std::string_view::npos) limit = text.size();
    std::optional<std::string_view> found;
    for (size_t k = text.find(key, from); k != std::string_view::npos && k < limit; k = text.find(key, k + 1)) {
      size_t open = k + key.size();
      size_t close = text.find('"', open);
      // No quote left: no later key can close either.
      if (close == std::string_view::npos) break;
      if (close > open) found = text.substr(open, close - open);
    }
    if (found) return found;
    // Later starts before the same ">" see a part of what this one saw.
    at = nextHead(text, head, limit);
  }
  return std::nullopt;
}

std::vector<std::string_view> relationships(std::string_view text) {
  std::vector<std::string_view> out;
  size_t at = nextHead(text, "<Relationship", 0);
  while (at != std::string_view::npos) {
    size_t close = text.find('>', at);
    if (close == std::string_view::npos) break;
    out.push_back(text.substr(at, close + 1 - at));
    at = nextHead(text, "<Relationship", close + 1);
  }
  return out;
}

std::optional<std::string_view> attribute(std::string_view element, std::string_view name) {
  std::string key = std::string(name) + "=\"";
  for (size_t at = element.find(key); at != std::string_view::npos; at = element.find(key, at + 1)) {
    size_t open = at + key.size();
    size_t close = element.find('"', open);
    if (close == std::string_view::npos) break;
    if (close > open) return element.substr(open, close - open);
  }
  return std::nullopt;
}

}  // namespace vd::files::SlidePicScan
