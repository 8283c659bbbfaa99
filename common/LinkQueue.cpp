/*
 * Passes links from pushing threads to a handler on the main thread. A push into an idle queue
 * schedules next, and each finished link schedules it again until none is left. Scheduled tasks
 * share ownership of the state, so it outlives the queue object if need be.
 */
#include "common/LinkQueue.h"

#include "common/MainQueue.h"

#include <atomic>

namespace vd {

struct LinkQueue::State {
  Handle handle;
  size_t capacity;
  mutable std::mutex mutex;
  std::condition_variable room;
  std::deque<std::string> links;
  bool busy = false;  // a link is with the handler
  bool released = false;
};

LinkQueue::LinkQueue(Handle handle, size_t capacity) : state_(std::make_shared<State>()) {
  state_->handle = std::move(handle);
  state_->capacity = capacity;
}

void LinkQueue::push(std::string link) {
  bool start = false;
  {
    std::unique_lock lock(state_->mutex);
    state_->room.wait(lock, [&] { return state_->released || state_->links.size() < state_->capacity; });
    state_->links.push_back(std::move(link));
    // Only the push that finds the queue idle starts next; later links are reached through done,
    // so a single chain runs.
    start = !state_->busy;
    state_->busy = true;
  }
  if (start) MainQueue::async([state = state_] { next(state); });
}

void LinkQueue::release() {
  {
    std::lock_guard lock(state_->mutex);
    state_->released = true;
  }
  state_->room.notify_all();
}

size_t LinkQueue::waiting() const {
  std::lock_guard lock(state_->mutex);
  return state_->links.size();
}

// Main thread: hands the oldest waiting link to the handler, or marks the queue idle.
void LinkQueue::next(const std::shared_ptr<State>& state) {
  std::string link;
  {
    std::lock_guard lock(state->mutex);
    if (state->links.empty()) {
      state->busy = false;
      return;
    }
    link = std::move(state->links.front());
    state->links.pop_front();
  }
  state->room.notify_one();
  // A repeated done would otherwise start a second chain and put two links in work at once.
  auto once = std::make_shared<std::atomic<bool>>(false);
  state->handle(std::move(link), [state, once] {
    if (!once->exchange(true)) MainQueue::async([state] { next(state); });
  });
}

}  // namespace vd
