// A tiny HTTP server on 127.0.0.1 that stands in for a peer in tests: it answers each request
// with what the test's function gives for it and keeps the requests it received (head and body,
// as sent).
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vd::test {

class StandInServer {
 public:
  // The complete answer bytes for one complete request.
  using Answer = std::function<std::string(const std::string& request)>;
  // Listens on a free port at once.
  explicit StandInServer(Answer answer);
  ~StandInServer();
  StandInServer(const StandInServer&) = delete;
  StandInServer& operator=(const StandInServer&) = delete;

  uint16_t port() const { return port_; }
  std::vector<std::string> requests() const;

 private:
  void serve();

  Answer answer_;
  int listener_ = -1;
  uint16_t port_ = 0;
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

}  // namespace vd::test
