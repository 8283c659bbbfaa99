#include "common/Numbers.h"
#include "common/PercentCoding.h"
#include "common/Text.h"
#include "document/server/Server.h"

namespace vd::files {

namespace {

std::string_view trimBlanks(std::string_view text) {
  size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  size_t end = text.find_last_not_of(" \t");
  return text.substr(start, end - start + 1);
}

bool asciiLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool asciiDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// The characters a URL reference may hold (RFC 3986).
bool urlCharacter(unsigned char c) {
  return asciiLetter(c) || asciiDigit(c) ||
         std::string_view("-._~!$&'()*+,;=:@/?#%").find(char(c)) != std::string_view::npos;
}

// "http:" and the like: a letter, then letters, digits, "+", "-" or ".".
bool isScheme(std::string_view text) {
  if (text.empty() || !asciiLetter(text[0])) return false;
  for (unsigned char c : text)
    if (!asciiLetter(c) && !asciiDigit(c) && c != '+' && c != '-' && c != '.') return false;
  return true;
}

struct Target {
  std::string path;
  std::map<std::string, std::string> query;
};

// The path and query items of a request target read as a URL reference; nothing when it is
// not one (characters outside the URL set, a broken "%" escape, a second "#").
std::optional<Target> readTarget(std::string_view target) {
  for (unsigned char c : target)
    if (!urlCharacter(c)) return std::nullopt;
  size_t hash = target.find('#');
  if (hash != std::string_view::npos) {
    if (target.find('#', hash + 1) != std::string_view::npos) return std::nullopt;
    if (!percentDecode(target.substr(hash + 1))) return std::nullopt;
    target = target.substr(0, hash);
  }
  std::string_view query;
  bool hasQuery = false;
  if (size_t q = target.find('?'); q != std::string_view::npos) {
    query = target.substr(q + 1);
    hasQuery = true;
    target = target.substr(0, q);
  }
  // A scheme ("http:") and an authority ("//host:port") come before the path.
  if (size_t colon = target.find(':'); colon != std::string_view::npos && isScheme(target.substr(0, colon)))
    target = target.substr(colon + 1);
  if (startsWith(target, "//")) {
    size_t slash = target.find('/', 2);
    target = slash == std::string_view::npos ? std::string_view() : target.substr(slash);
  }
  Target out;
  auto path = percentDecode(target);
  if (!path) return std::nullopt;
  out.path = std::move(*path);
  if (!hasQuery || query.empty()) return out;
  for (const auto& item : split(query, '&')) {
    size_t eq = item.find('=');
    auto name = percentDecode(std::string_view(item).substr(0, eq));
    auto value = eq == std::string::npos ? std::optional<std::string>("")
                                         : percentDecode(std::string_view(item).substr(eq + 1));
    if (!name || !value) return std::nullopt;
    out.query[*name] = *value;
  }
  return out;
}

}  // namespace

std::optional<Server::Request> Server::Request::frame(std::string_view received) {
  size_t end = received.find("\r\n\r\n");
  if (end == std::string_view::npos) return std::nullopt;
  auto lines = split(validUTF8(received.substr(0, end)), "\r\n");
  std::vector<std::string> words;
  for (auto& word : split(lines[0], ' '))
    if (!word.empty()) words.push_back(std::move(word));
  if (words.size() < 2) return std::nullopt;

  Request r;
  for (size_t i = 1; i < lines.size(); ++i) {
    size_t colon = lines[i].find(':');
    if (colon == std::string::npos) continue;
    r.headers[lowerASCII(lines[i].substr(0, colon))] = std::string(trimBlanks(std::string_view(lines[i]).substr(colon + 1)));
  }
  uint64_t length = 0;
  if (auto it = r.headers.find("content-length"); it != r.headers.end())
    if (auto n = parseInt(it->second); n && *n > 0) length = uint64_t(*n);
  std::string_view rest = received.substr(end + 4);
  if (rest.size() < length) return std::nullopt;
  r.body = std::string(rest.substr(0, size_t(length)));

  r.method = words[0];
  Target target = readTarget(words[1]).value_or(Target{"/", {}});
  r.path = std::move(target.path);
  r.query = std::move(target.query);
  return r;
}

Json Server::Request::json() const {
  auto object = parseJsonObject(body);
  return object ? *object : Json::object();
}

std::optional<std::string> Server::Request::header(const std::string& lowerName) const {
  auto it = headers.find(lowerName);
  if (it == headers.end()) return std::nullopt;
  return it->second;
}

}  // namespace vd::files
