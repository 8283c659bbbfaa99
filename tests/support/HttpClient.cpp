#include "tests/support/HttpClient.h"

#include "common/Numbers.h"
#include "common/Text.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vd::test {

namespace {

sockaddr_in loopback(uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

}  // namespace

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

std::optional<HttpResponse> httpExchange(uint16_t port, const std::string& request) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  sockaddr_in address = loopback(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return std::nullopt;
  }
  for (size_t sent = 0; sent < request.size();) {
    ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += size_t(n);
  }
  std::string raw;
  char buf[65536];
  for (;;) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    raw.append(buf, size_t(n));
  }
  ::close(fd);
  return parseResponse(raw);
}

std::string httpRequest(const std::string& method, const std::string& target, uint16_t port,
                        const std::string& extraHeaders, const std::string& body) {
  std::string out = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + formatInt(port) + "\r\n";
  out += extraHeaders;
  if (!body.empty()) out += "Content-Length: " + formatInt(int64_t(body.size())) + "\r\n";
  out += "\r\n" + body;
  return out;
}

uint16_t freeLoopbackPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = loopback(0);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

}  // namespace vd::test
