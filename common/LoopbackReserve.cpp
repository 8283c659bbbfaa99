/*
 * Keeps a process-wide map from port to listening descriptor under one mutex: reserving adds an
 * entry, taking removes it, and the socket calls run outside the lock.
 */
#include "common/LoopbackReserve.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <system_error>

namespace vd {

namespace {

std::mutex& lock() {
  // Never deleted, so it stays usable while static objects are destroyed at exit.
  static auto* m = new std::mutex;
  return *m;
}

std::map<uint16_t, int>& reserved() {
  static auto* listeners = new std::map<uint16_t, int>;
  return *listeners;
}

}  // namespace

std::optional<uint16_t> reserveLoopbackPort(std::string* error) {
  auto fail = [error](int code) -> std::optional<uint16_t> {
    if (error) *error = std::error_code(code, std::system_category()).message();
    return std::nullopt;
  };
  // Close-on-exec: children must not keep the port taken after the program ends.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail(errno);
  // Zeroed, so sin_port is 0 and bind() picks a free port; getsockname() then overwrites `at` with
  // the port chosen.
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof at;
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0 || ::listen(fd, SOMAXCONN) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &size) != 0) {
    // Saved first, since close() may change errno.
    const int code = errno;
    ::close(fd);
    return fail(code);
  }
  const uint16_t port = ntohs(at.sin_port);
  std::lock_guard hold(lock());
  reserved()[port] = fd;
  return port;
}

int takeReservedListener(uint16_t port) {
  std::lock_guard hold(lock());
  auto it = reserved().find(port);
  if (it == reserved().end()) return -1;
  const int fd = it->second;
  // Erased under the same lock as the lookup, so two callers can't get one descriptor.
  reserved().erase(it);
  return fd;
}

}  // namespace vd
