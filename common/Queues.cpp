#include "common/Queues.h"

#include "common/Semaphore.h"

#include <map>

namespace vd {

namespace {

thread_local DispatchQueue* tCurrent = nullptr;

// Idle workers of a concurrent queue end after this long without work.
constexpr auto kIdleExit = std::chrono::seconds(10);

}  // namespace

DispatchQueue* DispatchQueue::current() { return tCurrent; }

DispatchQueue::CurrentGuard::CurrentGuard(DispatchQueue* queue) : previous_(tCurrent) {
  tCurrent = queue;
}
DispatchQueue::CurrentGuard::~CurrentGuard() { tCurrent = previous_; }

void DispatchQueue::sync(const Task& task) {
  Semaphore done;
  async([&task, done] {
    task();
    done.signal();
  });
  done.wait();
}

void DispatchQueue::asyncAfter(Clock::Duration delay, Task task) {
  // One timer thread per call keeps this simple; delayed work is rare and short-lived.
  auto clock = Clock::currentShared();
  auto deadline = clock->now() + delay;
  std::thread([this, clock, deadline, task = std::move(task)]() mutable {
    std::mutex m;
    std::condition_variable cv;
    std::unique_lock lock(m);
    clock->waitUntil(lock, cv, deadline, [] { return false; });
    async(std::move(task));
  }).detach();
}

SerialQueue::SerialQueue(std::string label) : DispatchQueue(std::move(label)) {
  worker_ = std::thread([this] { work(); });
}

SerialQueue::~SerialQueue() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  cv_.notify_all();
  worker_.join();
}

void SerialQueue::async(Task task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  cv_.notify_one();
}

void SerialQueue::sync(const Task& task) {
  if (isCurrent()) {
    task();
    return;
  }
  DispatchQueue::sync(task);
}

void SerialQueue::work() {
  CurrentGuard guard(this);
  std::unique_lock lock(mutex_);
  for (;;) {
    cv_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
    if (tasks_.empty()) return;
    Task task = std::move(tasks_.front());
    tasks_.pop_front();
    lock.unlock();
    task();
    lock.lock();
  }
}

struct ConcurrentQueue::State {
  std::mutex mutex;
  std::condition_variable cv;
  std::condition_variable ended;
  std::deque<Task> tasks;
  size_t threads = 0;
  size_t idle = 0;
  bool stopping = false;
};

ConcurrentQueue::ConcurrentQueue(std::string label)
    : DispatchQueue(std::move(label)), state_(std::make_shared<State>()) {}

ConcurrentQueue::~ConcurrentQueue() {
  std::unique_lock lock(state_->mutex);
  state_->stopping = true;
  state_->cv.notify_all();
  state_->ended.wait(lock, [this] { return state_->threads == 0; });
}

size_t ConcurrentQueue::threadCount() const {
  std::lock_guard lock(state_->mutex);
  return state_->threads;
}

void ConcurrentQueue::async(Task task) {
  std::unique_lock lock(state_->mutex);
  state_->tasks.push_back(std::move(task));
  // Every queued task beyond the idle workers gets a thread of its own.
  if (state_->idle >= state_->tasks.size()) {
    // Woken after the unlock, the worker does not block at once on the mutex still held here.
    lock.unlock();
    state_->cv.notify_one();
    return;
  }
  ++state_->threads;
  std::thread([state = state_, self = static_cast<DispatchQueue*>(this)] {
    CurrentGuard guard(self);
    std::unique_lock held(state->mutex);
    for (;;) {
      if (state->tasks.empty()) {
        if (state->stopping) break;
        ++state->idle;
        bool woke = state->cv.wait_for(held, kIdleExit,
                                       [&] { return state->stopping || !state->tasks.empty(); });
        --state->idle;
        if (!woke) break;
        continue;
      }
      Task next = std::move(state->tasks.front());
      state->tasks.pop_front();
      held.unlock();
      next();
      next = nullptr;
      held.lock();
    }
    --state->threads;
    state->ended.notify_all();
  }).detach();
}

DispatchQueue& globalQueue(QoS qos) {
  static std::mutex mutex;
  static auto* queues = new std::map<QoS, ConcurrentQueue*>;
  std::lock_guard lock(mutex);
  auto& slot = (*queues)[qos];
  if (!slot) slot = new ConcurrentQueue("global");
  return *slot;
}

}  // namespace vd
