// The links a program's link listener reads, handed to the main thread one at a time.
//
// The listener's thread puts each link in and waits while kMaxPendingLinks (common/Limits.h) are
// already waiting, so a burst of links holds bounded memory and the senders wait their turn. The
// main thread takes the next link only once the last one's work has said it is done, so a burst
// never starts more work at once (threads, files being read) than one link does.
#pragma once

#include "common/Limits.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace vd {

class LinkQueue {
 public:
  // Runs on the main thread with one link; `done` (callable once, from any thread) lets the next
  // one in.
  using Handle = std::function<void(std::string link, std::function<void()> done)>;

  explicit LinkQueue(Handle handle, size_t capacity = kMaxPendingLinks);

  // Listener's thread: queues the link, waiting while the queue is full (never after release).
  void push(std::string link);
  // Ends every wait in push, for good: the listener is being stopped from the main thread, which
  // would otherwise wait for a push that waits for the main thread.
  void release();

  // Links waiting (not counting one with the handler); for tests and diagnostics.
  size_t waiting() const;

 private:
  struct State;
  static void next(const std::shared_ptr<State>& state);

  std::shared_ptr<State> state_;
};

}  // namespace vd
