#include "tests/support/StandInServer.h"

#include "common/Numbers.h"
#include "common/Sockets.h"
#include "common/Text.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vd::test {

namespace {

// The whole request: its head, then as many body bytes as Content-Length names.
std::string readRequest(int fd) {
  std::string in;
  char chunk[4096];
  for (;;) {
    size_t end = in.find("\r\n\r\n");
    if (end != std::string::npos) {
      size_t length = 0;
      for (const auto& line : splitLines(in.substr(0, end))) {
        auto colon = line.find(':');
        if (colon != std::string::npos && lowerASCII(line.substr(0, colon)) == "content-length")
          length = size_t(parseUnsigned(std::string(trim(line.substr(colon + 1)))).value_or(0));
      }
      if (in.size() >= end + 4 + length) return in;
    }
    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return in;
    in.append(chunk, size_t(n));
  }
}

}  // namespace

StandInServer::StandInServer(Answer answer) : answer_(std::move(answer)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Once the stand-in has gone, a real server may take its port at once, as one that restarts
  // does: its closed connections do not hold the port.
  int reuse = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size);
  ::listen(listener_, 16);
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

StandInServer::~StandInServer() {
  ::shutdown(listener_, SHUT_RDWR);
  thread_.join();
  ::close(listener_);
}

std::vector<std::string> StandInServer::requests() const {
  std::lock_guard guard(mutex_);
  return requests_;
}

void StandInServer::serve() {
  for (;;) {
    int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;  // shut down
    std::string request = readRequest(fd);
    {
      std::lock_guard guard(mutex_);
      requests_.push_back(request);
    }
    sendAll(fd, answer_(request));
    ::close(fd);
  }
}

}  // namespace vd::test
