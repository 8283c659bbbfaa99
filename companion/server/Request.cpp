#include "companion/server/Request.h"

#include "common/Numbers.h"
#include "common/Text.h"
#include "common/Url.h"

namespace vd::companion {

namespace {

constexpr std::string_view kSeparator = "\r\n\r\n";

std::string_view trimSpacesAndTabs(std::string_view text) {
  size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// Bytes that are not UTF-8 are taken as ISO Latin 1, which maps every byte to a character.
std::string decodeHead(std::string_view bytes) {
  if (isValidUTF8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      out += char(c);
    } else {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// "+" stands for a blank in a query; replacing it before decoding keeps an encoded "%2B" a plus,
// and a name or value that cannot be decoded keeps its blanks.
std::map<std::string, std::string> parseQuery(std::string_view text) {
  std::map<std::string, std::string> query;
  for (auto& [name, value] : queryItems(replaceAll(text, "+", " "))) {
    if (name.empty() && !value) continue;  // an empty piece
    query.emplace(std::move(name), value.value_or(""));
  }
  return query;
}

// A decimal Content-Length; nothing when it is not one or is negative. Digits too many for any
// number stand for a length past every limit.
std::optional<uint64_t> contentLength(std::string_view text) {
  if (auto n = parseInt(text)) return *n < 0 ? std::nullopt : std::optional<uint64_t>(uint64_t(*n));
  std::string_view digits = startsWith(text, "+") ? text.substr(1) : text;
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  return UINT64_MAX;
}

}  // namespace

std::string Request::header(const std::string& name) const {
  auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}

Request::Parse Request::parse(std::string_view bytes) {
  // A request line too long to be one is refused as soon as it shows, however the head ends.
  const size_t lineEnd = bytes.find("\r\n");
  size_t end = bytes.find(kSeparator);
  if (end == std::string_view::npos) {
    if (bytes.size() > maxHead) return Parse::bad(431);
    if (std::min(lineEnd, bytes.size()) > limits::kMaxRequestLine) return Parse::bad(414);
    return Parse::partial(false);
  }
  if (end > maxHead) return Parse::bad(400);
  if (lineEnd > limits::kMaxRequestLine) return Parse::bad(414);

  std::vector<std::string> lines = split(decodeHead(bytes.substr(0, end)), "\r\n");
  std::vector<std::string> words;
  for (auto& word : split(lines.front(), ' '))
    if (!word.empty()) words.push_back(std::move(word));
  if (words.size() < 2) return Parse::bad(400);

  Request r;
  r.method = upperASCII(words[0]);
  for (size_t i = 1; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    r.headers[lowerASCII(trimSpacesAndTabs(line.substr(0, colon)))] =
        std::string(trimSpacesAndTabs(line.substr(colon + 1)));
  }

  std::string_view target = words[1];
  size_t question = target.find('?');
  std::string_view rawPath = target.substr(0, question);
  r.path = percentDecode(rawPath).value_or(std::string(rawPath));

  if (r.hasHeader("transfer-encoding")) return Parse::bad(411);
  auto length = contentLength(r.hasHeader("content-length") ? r.header("content-length") : "0");
  if (!length) return Parse::bad(400);
  if (*length > maxBody || *length > limits::maxBody(r.method, r.path)) return Parse::bad(413);

  // Only the body is copied, once, when all of it is there.
  const size_t bodyStart = end + kSeparator.size();
  std::string_view rest = bytes.substr(bodyStart);
  if (rest.size() < *length)
    return Parse::partial(lowerASCII(r.header("expect")) == "100-continue", bodyStart + size_t(*length));
  r.body = std::string(rest.substr(0, size_t(*length)));

  if (question != std::string_view::npos) r.query = parseQuery(target.substr(question + 1));
  return Parse::ready(std::move(r));
}

}  // namespace vd::companion
