// The network side of a loopback HTTP server, shared by both programs: one listener on
// 127.0.0.1, its connections, one network thread that drives them all, and a growing pool on
// which complete requests are answered. Each program brings its own framing (a Framer per
// connection) and its own answers.
//
// A waiting connection holds no thread and no buffer: receives are asynchronous, and each one
// hands the bytes that arrived to the connection's Framer, which keeps only what it needs. A
// request whose answer never waits (a page file, a small answer from memory, a refusal) is
// answered on the network thread at once; only one that may block leaves it, to be answered on
// the pool (routes may block for minutes), or on the queue whose thread makes the answer anyway
// (the main thread) so that no pool thread waits for it, and written back. A file is sent from
// its descriptor a piece at a time as the client takes it, never read into memory. Every answer
// ends its connection: the sending side is shut, unread input is drained for a while, and only
// then is the socket closed, so that bytes nobody read never turn the close into a reset that
// destroys the answer on its way.
//
// What connections may hold is bounded (common/Limits.h): at most `maxConnections` are open
// at once, and the bytes of requests not yet answered stay within `maxBuffered`. Past either
// bound the oldest connection that is still sending its request (or already answered and only
// draining) is closed to make room, so a new short request is always answered however many
// connections sit idle. When every open connection is being answered, accepting pauses until
// one of them closes. A passing shortage of descriptors or memory at accept also closes the
// oldest such connection and accepts again shortly; any other failure of the listener closes it
// and is reported.
//
// How long an answer takes to be made is never limited, but its sending is: a send whose client
// takes no byte of it for the stall time (a minute in the programs) resets its connection, so a
// client that stops reading holds neither the answer nor the program for ever. The answers held
// in memory while clients take them stay within `maxHeldAnswers`: past it, those whose clients
// have taken nothing for a second are reset, the longest waiting first (one alone is sent
// whole). The waits run on the network thread's own timers (sleeping there would stall every
// connection); their lengths are options, so tests set short ones.
//
// Not for: anything but loopback clients; one request per connection, no keep-alive. The
// listener binds 127.0.0.1 only, with address reuse (SO_REUSEADDR), never SO_REUSEPORT.
#pragma once

#include "common/Clock.h"
#include "common/IdleTimes.h"
#include "common/InFlight.h"
#include "common/Limits.h"
#include "common/OpenFile.h"
#include "common/Queues.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vd {

// The bytes of one answer: the head, then the body, kept apart so that a large body is never
// copied to join them, then the whole of `file` when there is one (its size is the head's to
// announce).
struct WireAnswer {
  std::string head;
  std::string body;
  std::optional<OpenFile> file;
};

// What a connection's framing makes of the bytes received so far.
struct FrameStep {
  enum class Kind {
    more,     // keep receiving
    interim,  // write `answer` at once (an interim answer) and keep receiving
    answer,   // write `answer` from the network thread: a refusal, or a request whose answer was
              // made at once
    ready,    // a request is complete: `respond` computes its answer on the pool, or through
              // `on` when it is set (the Framer is gone by then, so `respond` holds what it
              // needs)
    drop,     // close at once, without an answer
  };

  Kind kind = Kind::more;
  WireAnswer answer;
  std::function<WireAnswer()> respond;
  // Runs `respond` on another queue instead of the pool: one whose answer is made on the main
  // thread parks no pool thread waiting for it. The queue may run it after the server is gone;
  // it is then dropped unanswered.
  std::function<void(Task)> on;

  static FrameStep more() { return {}; }
  static FrameStep interim(std::string bytes) { return {Kind::interim, {std::move(bytes), {}, {}}, {}, {}}; }
  static FrameStep answered(WireAnswer answer) { return {Kind::answer, std::move(answer), {}, {}}; }
  static FrameStep ready(std::function<WireAnswer()> respond) { return {Kind::ready, {}, std::move(respond), {}}; }
  static FrameStep readyOn(std::function<void(Task)> on, std::function<WireAnswer()> respond) {
    return {Kind::ready, {}, std::move(respond), std::move(on)};
  }
  static FrameStep drop() { return {Kind::drop, {}, {}, {}}; }
};

// The framing of one connection, made when it is accepted and used only on the network thread
// until it gives a request, an answer or a drop. When the peer ends its sending side (or the
// receive fails) before that, the connection closes without an answer.
class Framer {
 public:
  virtual ~Framer() = default;
  // Takes the bytes that have just arrived (never empty).
  virtual FrameStep feed(std::string_view bytes) = 0;
};

class LoopbackServer {
 public:
  struct Options {
    std::string poolLabel;                    // the pool's queue label
    size_t maxReceive = 65536;                // bytes one receive takes at most
    std::optional<Clock::Duration> deadline;  // from acceptance until framed; none: no limit
    Clock::Duration drain = secs(2.0);        // reading leftovers after an answer, before closing
    Clock::Duration stall = kSendStall;       // an answer's send taking no byte for this long ends it
    Clock::Duration shortageWait = secs(0.05);  // between accepts while descriptors are short
    // Connections open at once; nothing: kMaxConnections, lowered to fit the descriptor limit.
    std::optional<size_t> maxConnections;
    // Bytes received on connections whose answer has not yet been written.
    uint64_t maxBuffered = kMaxBufferedRequestBytes;
    // Bytes of answers held in memory (not files) while their clients take them.
    uint64_t maxHeldAnswers = kMaxHeldAnswerBytes;
    // Where the answers under way are counted; none: not counted.
    std::shared_ptr<InFlight> answers;
  };

  struct Handlers {
    // A new connection's framing.
    std::function<std::unique_ptr<Framer>()> framer;
    // A running listener failed (on the network thread); it is closed already.
    std::function<void(const std::string& error)> failed;
  };

  // Starts the network thread; nothing listens yet.
  LoopbackServer(Options options, Handlers handlers);
  // stop(), then closes every connection and waits for answers still being computed on the pool
  // or another queue; one another queue has not begun is never made.
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // Why no listener could be made.
  struct ListenFailure {
    bool created = false;  // the socket was made, binding or listening to it failed
    std::string error;     // the system's description
  };
  // Binds 127.0.0.1:port and starts accepting on the network thread. Any thread; one listener
  // at a time (a new one only after the last has failed).
  std::optional<ListenFailure> listen(uint16_t port);

  // Runs the task on the network thread, at once or after `delay`.
  void post(Task task);
  void postAfter(Clock::Duration delay, Task task);

  DispatchQueue& pool();

  // Stops the network thread: nothing is accepted, received or sent any more, and answers made
  // on another queue from now on are dropped. Answers being computed on the pool are not waited
  // for (they may wait on the main thread, which may be the caller). Any thread but the network
  // thread; again later, nothing.
  void stop();

 private:
  struct Net;
  class Connection;

  std::unique_ptr<Net> net_;
};

}  // namespace vd
