#include "tests/support/HttpTestServer.h"
#include "tests/support/Patience.h"

#include <openssl/evp.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace vd::test {

std::string sha256Hex(const std::string& bytes) {
  unsigned char sum[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  EVP_Digest(bytes.data(), bytes.size(), sum, &length, EVP_sha256(), nullptr);
  static const char* digits = "0123456789abcdef";
  std::string hex;
  for (unsigned k = 0; k < length; ++k) {
    hex += digits[sum[k] >> 4];
    hex += digits[sum[k] & 15];
  }
  return hex;
}

namespace {

bool sendAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

std::string header(const std::string& head, const std::string& name) {
  std::string lower;
  for (char c : head) lower += char(std::tolower(static_cast<unsigned char>(c)));
  auto at = lower.find("\r\n" + name + ":");
  if (at == std::string::npos) return "";
  size_t start = at + 3 + name.size();
  size_t end = head.find("\r\n", start);
  std::string value = head.substr(start, end - start);
  while (!value.empty() && value.front() == ' ') value.erase(0, 1);
  return value;
}

}  // namespace

HttpTestServer::HttpTestServer() {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(listener_, 16);
  socklen_t length = sizeof address;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { accept(); });
}

HttpTestServer::~HttpTestServer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    released_ = true;
  }
  cv_.notify_all();
  acceptor_.join();
  for (auto& t : connections_) t.join();
  ::close(listener_);
}

std::string HttpTestServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void HttpTestServer::serve(const std::string& path, HttpCase answer) {
  std::lock_guard lock(mutex_);
  cases_[path] = std::move(answer);
}

std::vector<HttpSeen> HttpTestServer::seen() const {
  std::lock_guard lock(mutex_);
  return seen_;
}

bool HttpTestServer::waitStalled() {
  std::unique_lock lock(mutex_);
  return cv_.wait_for(lock, kPatience, [this] { return stalled_; });
}

void HttpTestServer::release() {
  {
    std::lock_guard lock(mutex_);
    released_ = true;
  }
  cv_.notify_all();
}

void HttpTestServer::accept() {
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
    }
    pollfd p{listener_, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard lock(mutex_);
    connections_.emplace_back([this, fd] {
      answer(fd);
      ::close(fd);
    });
  }
}

void HttpTestServer::answer(int fd) {
  std::string head;
  char buffer[4096];
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 10000) <= 0) return;
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    head.append(buffer, size_t(n));
  }
  size_t firstSpace = head.find(' ');
  size_t secondSpace = head.find(' ', firstSpace + 1);
  if (firstSpace == std::string::npos || secondSpace == std::string::npos) return;
  HttpSeen request{head.substr(firstSpace + 1, secondSpace - firstSpace - 1), header(head, "range"),
                   header(head, "if-range")};
  HttpCase c;
  {
    std::lock_guard lock(mutex_);
    seen_.push_back(request);
    auto it = cases_.find(request.path);
    if (it == cases_.end()) c.status = 404;
    else c = it->second;
  }

  int status = c.status;
  std::string body = c.body;
  std::string extra;
  const int64_t total = int64_t(c.body.size());
  if (c.partialAlways) {
    status = 206;
    extra += "Content-Range: bytes 0-" + std::to_string(total - 1) + "/" + std::to_string(total) + "\r\n";
  } else if (c.ranges && request.range.rfind("bytes=", 0) == 0 && (request.ifRange.empty() || request.ifRange == c.etag)) {
    int64_t from = std::stoll(request.range.substr(6));
    if (from < total) {
      status = 206;
      body = c.body.substr(size_t(from));
      extra += "Content-Range: bytes " + std::to_string(from) + "-" + std::to_string(total - 1) + "/" +
               std::to_string(total) + "\r\n";
    }
  }
  if (!c.etag.empty()) extra += "ETag: " + c.etag + "\r\n";
  if (!c.location.empty()) extra += "Location: " + c.location + "\r\n";
  std::string response = "HTTP/1.1 " + std::to_string(status) + " Answer\r\n" + extra + "Connection: close\r\n";
  if (c.chunked) response += "Transfer-Encoding: chunked\r\n\r\n";
  else response += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  if (!sendAll(fd, response)) return;

  int64_t limit = int64_t(body.size());
  if (c.cutAfter >= 0) limit = std::min(limit, c.cutAfter);
  if (c.stallAfter >= 0) limit = std::min(limit, c.stallAfter);
  std::string sent = body.substr(0, size_t(limit));
  if (c.chunked) {
    // Small chunks, so the receiver sees the body grow.
    for (size_t at = 0; at < sent.size(); at += 1000) {
      std::string piece = sent.substr(at, 1000);
      char size[32];
      std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
      if (!sendAll(fd, size + piece + "\r\n")) return;
    }
  } else if (!sendAll(fd, sent)) {
    return;
  }
  if (c.stallAfter >= 0) {
    std::unique_lock lock(mutex_);
    stalled_ = true;
    cv_.notify_all();
    cv_.wait(lock, [this] { return released_; });
    return;
  }
  if (c.cutAfter >= 0) return;
  if (c.chunked) sendAll(fd, "0\r\n\r\n");
}

}  // namespace vd::test
