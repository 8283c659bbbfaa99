// A plain TCP client for talking raw HTTP to a server on 127.0.0.1 in tests: it sends exactly
// the bytes it is given and shows exactly the bytes that come back, so tests can check framing,
// interim answers and how a connection ends.
#pragma once

#include "tests/support/Patience.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vd::test {

// A port for a server of this test process: its listener is made now, on a port the system
// picks, and the first LoopbackServer of the process that listens on this port takes it over
// (reserveLoopbackPort), so no other test can take the port meanwhile.
uint16_t reservedLoopbackPort();

// A port on 127.0.0.1 where nothing listens, and nothing can while the object lives: the port is
// bound without listening, so connections to it are refused at once.
class ClosedPort {
 public:
  ClosedPort();
  ~ClosedPort();
  ClosedPort(const ClosedPort&) = delete;
  ClosedPort& operator=(const ClosedPort&) = delete;
  uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

// Tries to connect until it succeeds or `limit` passes; true when something listens.
bool waitForListener(uint16_t port, std::chrono::milliseconds limit = kPatience);

class LoopbackClient {
 public:
  // Connects at once; connected() says whether that worked. Reads give up after `readLimit`.
  explicit LoopbackClient(uint16_t port, std::chrono::milliseconds readLimit = kPatience);
  ~LoopbackClient();
  LoopbackClient(const LoopbackClient&) = delete;
  LoopbackClient& operator=(const LoopbackClient&) = delete;

  bool connected() const { return fd_ >= 0; }
  // Writes all the bytes; false when the peer refused them (reset or closed).
  bool send(std::string_view bytes);
  // Ends the sending side; the server sees the end of the request stream.
  void shutdownWrite();
  // Exactly `count` bytes, or nothing when the connection ended or failed first.
  std::optional<std::string> readExactly(size_t count);

  // Everything until the server closes the connection.
  struct Received {
    std::string bytes;
    bool closed = false;  // an orderly end (not a reset, not the read limit)
  };
  Received readAll();

 private:
  int fd_ = -1;
};

// Sends the bytes on a new connection and reads until the server closes it.
std::string exchange(uint16_t port, std::string_view bytes);

}  // namespace vd::test
