#include "tests/support/HttpText.h"

#include "common/Numbers.h"
#include "common/Text.h"

#include <unistd.h>

namespace vd::test {

std::optional<HttpResponse> parseResponse(const std::string& raw) {
  size_t end = raw.find("\r\n\r\n");
  if (end == std::string::npos) return std::nullopt;
  auto lines = split(raw.substr(0, end), "\r\n");
  auto words = split(lines[0], ' ');
  if (words.size() < 2) return std::nullopt;
  HttpResponse r;
  r.status = int(parseInt(words[1]).value_or(0));
  for (size_t i = 1; i < lines.size(); ++i) {
    size_t colon = lines[i].find(':');
    if (colon == std::string::npos) continue;
    r.headers[lowerASCII(lines[i].substr(0, colon))] = std::string(trim(lines[i].substr(colon + 1)));
  }
  r.body = raw.substr(end + 4);
  r.raw = raw;
  return r;
}

std::string httpRequest(const std::string& method, const std::string& target, uint16_t port,
                        const std::string& extraHeaders, const std::string& body) {
  std::string out = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + formatInt(port) + "\r\n";
  out += extraHeaders;
  if (!body.empty()) out += "Content-Length: " + formatInt(int64_t(body.size())) + "\r\n";
  out += "\r\n" + body;
  return out;
}

std::string fileText(const OpenFile& file) {
  std::string text(size_t(file.size()), '\0');
  size_t got = 0;
  while (got < text.size()) {
    ssize_t n = ::pread(file.fd(), text.data() + got, text.size() - got, off_t(got));
    if (n <= 0) break;
    got += size_t(n);
  }
  text.resize(got);
  return text;
}

std::string wireText(const WireAnswer& answer) {
  return answer.head + answer.body + (answer.file ? fileText(*answer.file) : std::string());
}

}  // namespace vd::test
