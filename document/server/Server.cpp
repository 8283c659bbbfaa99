#include "document/server/Server.h"

#include "common/Clock.h"
#include "common/Numbers.h"
#include "common/Sockets.h"
#include "document/AppDelegate.h"
#include "document/Log.h"
#include "document/Settings.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

namespace vd::files {

namespace {

// Receives take at most this much at a time; the buffer limit bounds the total.
constexpr size_t kReceiveBytes = 256 * 1024;

std::string describe(int error) { return std::generic_category().message(error); }

void listenerFailed(const std::string& description) {
  log("Port " + formatInt(settings().PORT) + " not available (" + description + ") - quitting.");
  terminateApplication();
}

// Out of descriptors or memory: the listener is fine, the open connections have to finish first.
bool shortOfResources(int error) {
  return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

}  // namespace

Server::Server() = default;

std::optional<std::string> Server::start() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return describe(errno);
  int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(settings().PORT);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, SOMAXCONN) != 0) {
    int error = errno;
    ::close(fd);
    listenerFailed(describe(error));
    return std::nullopt;
  }
  q_.async([this, fd] { accept(fd); });
  return std::nullopt;
}

void Server::accept(int listener) {
  const size_t limit = 2 * size_t(settings().MAX_BYTES);
  for (;;) {
    int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection >= 0) {
      q_.async([connection, limit] { read(connection, handle, limit); });
      continue;
    }
    int error = errno;
    if (concernsOneConnection(error)) continue;
    if (shortOfResources(error)) {
      Clock::current().sleepFor(secs(0.05));
      continue;
    }
    ::close(listener);
    listenerFailed(describe(error));
    return;
  }
}

void Server::read(int connection, const Handler& handle, size_t limit) {
  std::string buffer;
  std::vector<char> chunk(kReceiveBytes);
  // Where the search for the end of the head starts again, so a slow head is not rescanned.
  size_t scanned = 0;
  bool headComplete = false;
  for (;;) {
    ssize_t n = ::recv(connection, chunk.data(), chunk.size(), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n > 0) buffer.append(chunk.data(), size_t(n));
    if (buffer.size() > limit) break;
    if (!headComplete) {
      headComplete = buffer.find("\r\n\r\n", scanned < 3 ? 0 : scanned - 3) != std::string::npos;
      scanned = buffer.size();
    }
    if (headComplete) {
      if (auto request = Request::frame(buffer)) {
        sendAll(connection, handle(*request));
        break;
      }
    }
    if (n <= 0) break;  // the peer finished, or the receive failed, before a whole request
  }
  ::close(connection);
}

}  // namespace vd::files
