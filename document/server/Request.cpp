#include "common/Numbers.h"
#include "common/Text.h"
#include "common/Url.h"
#include "document/server/Limits.h"
#include "document/server/Server.h"

#include <algorithm>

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

// The head before its empty line: the request without its body, and the body's length; nothing
// when the request line has fewer than two words.
std::optional<std::pair<Server::Request, uint64_t>> readHead(std::string_view head) {
  auto lines = split(validUTF8(head), "\r\n");
  std::vector<std::string> words;
  for (auto& word : split(lines[0], ' '))
    if (!word.empty()) words.push_back(std::move(word));
  if (words.size() < 2) return std::nullopt;

  Server::Request r;
  for (size_t i = 1; i < lines.size(); ++i) {
    size_t colon = lines[i].find(':');
    if (colon == std::string::npos) continue;
    r.headers[lowerASCII(lines[i].substr(0, colon))] = std::string(trimBlanks(std::string_view(lines[i]).substr(colon + 1)));
  }
  uint64_t length = 0;
  if (auto it = r.headers.find("content-length"); it != r.headers.end()) {
    std::string_view text = it->second;
    if (auto n = parseInt(text)) {
      if (*n > 0) length = uint64_t(*n);
    } else if (std::string_view digits = startsWith(text, "+") ? text.substr(1) : text;
               !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos) {
      length = UINT64_MAX;  // too many digits for any number: past every limit
    }
  }

  r.method = words[0];
  Target target = readTarget(words[1]).value_or(Target{"/", {}});
  r.path = std::move(target.path);
  r.query = std::move(target.query);
  return std::pair{std::move(r), length};
}

constexpr std::string_view kEndOfHead = "\r\n\r\n";

}  // namespace

std::optional<Server::Request> Server::Request::frame(std::string_view received) {
  Reader reader;
  if (reader.feed(received) != Reader::State::ready) return std::nullopt;
  return reader.take();
}

Server::Request::Reader::State Server::Request::Reader::feed(std::string_view bytes) {
  if (state_ != State::waiting) return state_;
  received_ += bytes.size();
  if (received_ > limit_) return state_ = State::tooMuch;
  if (unanswerable_) return state_;

  if (!request_) {
    // The end of the head may straddle the last receive: search again from three bytes back.
    size_t from = bytes_.size() < kEndOfHead.size() ? 0 : bytes_.size() - (kEndOfHead.size() - 1);
    bytes_.append(bytes);
    searched_ += bytes_.size() - from;
    size_t end = bytes_.find(kEndOfHead, from);
    // The request line is looked at once, when it has had room enough to end.
    if (!lineChecked_ && (end != std::string::npos || bytes_.size() > limits::kMaxRequestLine)) {
      if (bytes_.find("\r\n") > limits::kMaxRequestLine) return refuse(414);
      lineChecked_ = true;
    }
    if (end == std::string::npos) return bytes_.size() > limits::kMaxHead ? refuse(431) : state_;
    if (end > limits::kMaxHead) return refuse(431);
    ++headReads_;
    auto head = readHead(std::string_view(bytes_).substr(0, end));
    if (!head) {
      unanswerable_ = true;
      bytes_ = {};
      return state_;
    }
    if (head->second > limits::maxBody(head->first.method, head->first.path, largestFile_)) return refuse(413);
    request_ = std::move(head->first);
    length_ = head->second;
    bytes_.erase(0, end + kEndOfHead.size());
    if (bytes_.size() > length_) bytes_.resize(size_t(length_));
  } else {
    bytes_.append(bytes.substr(0, size_t(std::min<uint64_t>(bytes.size(), length_ - bytes_.size()))));
  }
  if (bytes_.size() < length_) return state_;
  request_->body = std::move(bytes_);
  return state_ = State::ready;
}

Server::Request::Reader::State Server::Request::Reader::refuse(int status) {
  status_ = status;
  bytes_ = {};
  return state_ = State::refused;
}

Json Server::Request::json() const {
  auto object = parseJsonObject(body);
  return object ? std::move(*object) : Json::object();
}

std::optional<std::string> Server::Request::header(const std::string& lowerName) const {
  auto it = headers.find(lowerName);
  if (it == headers.end()) return std::nullopt;
  return it->second;
}

}  // namespace vd::files
