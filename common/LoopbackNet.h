// The inside of LoopbackServer (private to its own files): the network thread with its
// listener, and one accepted connection.
#pragma once

#include "common/LoopbackServer.h"

#include <asio.hpp>

#include <list>
#include <thread>
#include <vector>

namespace vd {

struct LoopbackServer::Net {
  Net(Options options, Handlers handlers);

  // Waits for connections on the listener and takes what is waiting.
  void acceptNext();
  void listenerFailed(const std::string& error);
  // Closes the oldest connection that is not being answered; false when there is none.
  bool closeOldestIdle();
  // A connection has closed: accepting goes on if it waited for room.
  void closed();

  const Options options;
  const size_t maxConnections;
  const Handlers handlers;
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> keepRunning{io.get_executor()};
  std::optional<asio::ip::tcp::acceptor> listener;
  asio::steady_timer shortageTimer{io};
  // The bytes of one receive, handed to a Framer at once; the network thread's alone.
  std::vector<char> received;
  // The open connections, oldest first, and the bytes received on those not yet answered.
  std::list<Connection*> open;
  uint64_t buffered = 0;
  bool acceptPaused = false;  // every open connection is being answered: waiting for a close
  std::thread thread;
  // Declared last so that it goes first: waits for answers still being computed.
  ConcurrentQueue pool;
};

// One accepted connection, carrying one request. Until the request is framed, refused or
// dropped only the network thread touches it; then the answering side writes what the socket
// takes at once and hands the rest (the remaining bytes and the closing) back to the network
// thread.
class LoopbackServer::Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(Net& net, asio::ip::tcp::socket socket);

  // Joins the open connections, starts the deadline and the first receive.
  void begin();
  // Writes the whole answer, then half-closes and drains before closing. Any thread.
  void send(WireAnswer answer);
  // Still sending its request, or answered and only draining: closing it loses no answer.
  bool idle() const { return !answered_ || draining_; }
  // Closes the connection at once (no answer, or nothing more to do).
  void cancel();

 private:
  struct Sending;

  void receive();
  void received();
  void act(FrameStep step);
  void finish(const std::shared_ptr<Sending>& sending);
  void drain();
  // The bytes it holds no longer count against the server's budget.
  void release();

  Net& net_;
  asio::ip::tcp::socket c_;
  asio::steady_timer timer_;  // the deadline until answered, then the drain limit
  std::unique_ptr<Framer> framer_;
  bool answered_ = false;
  bool draining_ = false;
  uint64_t held_ = 0;  // bytes received while unanswered
  std::optional<std::list<Connection*>::iterator> listed_;  // its place in Net::open while open
};

}  // namespace vd
