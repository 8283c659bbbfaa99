#include "common/Numbers.h"
#include "common/Text.h"
#include "common/Url.h"
#include "document/server/Server.h"

namespace vd::files {

namespace {

std::string_view trimBlanks(std::string_view text) {
  size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  size_t end = text.find_last_not_of(" \t");
  return text.substr(start, end - start + 1);
}

struct Target {
  std::string path;
  std::map<std::string, std::string> query;
};

// The path and query items of a request target read as a URL reference; nothing when it is
// not one or its path does not decode.
std::optional<Target> readTarget(std::string_view target) {
  auto url = parseUrl(target);
  if (!url) return std::nullopt;
  auto path = percentDecode(url->path);
  if (!path) return std::nullopt;
  Target out{std::move(*path), {}};
  if (url->query && !url->query->empty())
    for (auto& [name, value] : queryItems(*url->query)) out.query[name] = value.value_or("");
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
