// The inside of LoopbackServer (private to its own files): the network thread with its
// listener, and one accepted connection.
#pragma once

#include "common/LoopbackServer.h"

#include <asio.hpp>

#include <chrono>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <vector>

namespace vd {

struct LoopbackServer::Net {
  Net(Options options, Handlers handlers);

  // Waits for connections on the listener and takes what is waiting.
  void acceptNext();
  void listenerFailed(const std::string& error);
  // Closes the oldest connection that is not being answered; false when there is none.
  bool closeOldestIdle();
  // Past maxHeldAnswers, resets the answers whose clients have stopped taking them, the longest
  // waiting first, while more than one is held.
  void trimHeldAnswers();
  // A connection has closed: accepting goes on if it waited for room.
  void closed();
  // Keeps the sweep running while a connection is open: it closes those past their time. One
  // timer for all, so a connection costs no timer of its own.
  void watch();
  void sweep();

  const Options options;
  const size_t maxConnections;
  const Handlers handlers;
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> keepRunning{io.get_executor()};
  std::optional<asio::ip::tcp::acceptor> listener;
  asio::steady_timer shortageTimer{io};
  asio::steady_timer sweepTimer{io};
  bool sweeping = false;
  // The bytes of one receive, handed to a Framer at once; the network thread's alone.
  std::vector<char> received;
  // The open connections, oldest first, and the bytes received on those not yet answered.
  std::list<Connection*> open;
  uint64_t buffered = 0;
  // The bytes of the answers in memory that connections are sending, and how many hold one.
  uint64_t heldAnswers = 0;
  size_t holding = 0;
  // Connections whose answer is made on another queue (FrameStep::on). They are held here, not by
  // that queue's task, so they close with the server even when the task never runs; the task
  // passes the gate, which shuts when the server ends, before it touches the server.
  std::unordered_set<std::shared_ptr<Connection>> answeredElsewhere;
  struct Gate {
    std::mutex lock;
    bool open = true;
  };
  std::shared_ptr<Gate> gate = std::make_shared<Gate>();
  bool acceptPaused = false;  // every open connection is being answered: waiting for a close
  std::thread thread;
  // Declared last so that it goes first: waits for answers still being computed.
  ConcurrentQueue pool;
};

// One accepted connection, carrying one request. Until the request is framed, answered or
// dropped only the network thread touches it; an answer made on the pool is written there as far
// as the socket takes it at once, and the rest (the remaining bytes and the closing) goes back to
// the network thread. The answer counts in Options::answers until the network thread has written
// its last byte or closed the connection, or else until the connection goes with its server; the
// sweep closes it once its client has taken no byte of the answer for Options::stall.
class LoopbackServer::Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(Net& net, asio::ip::tcp::socket socket);
  ~Connection();

  // Joins the open connections, starts the deadline and the first receive.
  void begin();
  // Writes the whole answer, then half-closes and drains before closing. Any thread.
  void send(WireAnswer answer);
  // Still sending its request, or answered and waiting on its client (to take more of the answer
  // or to end): closing it loses nothing the client is ready for.
  bool idle() const { return !answered_ || draining_ || stalled_; }
  // Closes the connection at once (no answer, or nothing more to do).
  void cancel();
  // Closes it when its time has passed: an answer its client stopped taking is reset, so that
  // the system drops the bytes still queued for it at once instead of offering them for minutes.
  void expire();
  // Past its deadline, its time for taking more of the answer, or its time for draining.
  bool due(std::chrono::steady_clock::time_point now) const { return now >= due_; }
  // Holds an answer in memory that its client has taken nothing of since `since` (and waits for
  // it to take more).
  bool waitingSince(std::chrono::steady_clock::time_point since) const {
    return heldAnswer_ > 0 && stalled_ && lastTaken_ <= since;
  }
  std::chrono::steady_clock::time_point lastTaken() const { return lastTaken_; }

 private:
  struct Sending;

  void receive();
  void received();
  void act(FrameStep step);
  // Writes what the socket takes now (any thread, once the answer is set).
  enum class Progress { done, blocked, more, failed };
  Progress write();
  // Goes on writing on the network thread until the answer is out, then drains.
  void pump();
  // The client has until the stall time from now to take more of the answer.
  void awaitProgress();
  void drain();
  // The bytes it holds no longer count against the server's budget.
  void release();
  // The answer's bytes in memory count in Net::heldAnswers from holdAnswer() until
  // releaseAnswer().
  void holdAnswer();
  void releaseAnswer();
  // Its answer counts as work in flight from now until endAnswer(); only the first endAnswer()
  // counts.
  void beginAnswer();
  void endAnswer();

  Net& net_;
  asio::ip::tcp::socket c_;
  int fd_;  // c_'s descriptor, non-blocking since it was accepted
  std::unique_ptr<Framer> framer_;
  std::unique_ptr<Sending> sending_;  // the answer, once there is one
  bool answered_ = false;
  bool draining_ = false;
  bool stalled_ = false;  // the client takes no more of the answer for now
  bool counted_ = false;  // its answer counts in Options::answers
  // When the sweep closes it: the deadline until answered, the stall time from the last byte the
  // client took while the answer is sent, then the end of draining.
  std::chrono::steady_clock::time_point due_ = std::chrono::steady_clock::time_point::max();
  uint64_t held_ = 0;  // bytes received while unanswered
  uint64_t heldAnswer_ = 0;  // the answer's bytes in memory while it is sent
  std::chrono::steady_clock::time_point lastTaken_;  // when the client last took bytes of the answer
  std::optional<std::list<Connection*>::iterator> listed_;  // its place in Net::open while open
};

}  // namespace vd
