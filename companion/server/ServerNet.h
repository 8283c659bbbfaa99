// The server's network side (private to the server's own files): the "dravo.net" thread with
// its listener, and one accepted connection.
#pragma once

#include "common/Queues.h"
#include "companion/server/Server.h"

#include <asio.hpp>

#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace vd::companion {

struct Server::Net {
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> keepRunning{io.get_executor()};
  std::optional<asio::ip::tcp::acceptor> listener;
  asio::steady_timer retryTimer{io};
  int attempts = 0;  // restarts since the listener was last ready
  std::thread thread;
  // Declared last so that it goes first: waits for answers still being computed.
  ConcurrentQueue work{"dravo.work"};
};

// One accepted connection, carrying one request. Until the request is framed or refused only
// the net thread touches it; then the answering side writes what the socket takes at once and
// hands the rest (the remaining bytes and the closing) back to the net thread.
class Server::Conn : public std::enable_shared_from_this<Conn> {
 public:
  Conn(Server& server, asio::ip::tcp::socket socket);

  // Starts the deadline and the first receive.
  void begin();
  // Writes the whole answer, then half-closes and drains before closing, so that unread input
  // never turns the close into a reset that could destroy the answer on its way. Any thread.
  void send(Reply reply);

 private:
  struct Answer;

  void receive();
  void received(const asio::error_code& error, size_t count);
  void sendContinue();
  void finish(const std::shared_ptr<Answer>& answer);
  void drain();
  // Closes the connection at once (no answer, or nothing more to do).
  void cancel();

  Server& server_;
  asio::ip::tcp::socket c_;
  asio::steady_timer timer_;  // the deadline until answered, then the drain limit
  std::string buf_;
  bool sentContinue_ = false;
  bool answered_ = false;
};

}  // namespace vd::companion
