#include "common/MainQueue.h"

#include "common/Semaphore.h"

#include <glib.h>

#include <atomic>
#include <cstdint>

namespace vd {

namespace {

std::shared_ptr<MainQueueImpl>& slot() {
  static auto* impl = new std::shared_ptr<MainQueueImpl>;
  return *impl;
}

// Tasks handed to the installed queue that are still queued or running, counted per
// installation, so tasks a replaced queue never runs do not count against the next one. Every
// copy of a task's mark counts: a task counts until it has run and been destroyed, or was
// dropped unrun.
using QueuedCount = std::shared_ptr<std::atomic<int64_t>>;
QueuedCount& queued() {
  static auto* count = new QueuedCount(std::make_shared<std::atomic<int64_t>>(0));
  return *count;
}
class QueuedMark {
 public:
  QueuedMark() : count_(queued()) { ++*count_; }
  QueuedMark(const QueuedMark& other) : count_(other.count_) { ++*count_; }
  QueuedMark& operator=(const QueuedMark&) = delete;
  ~QueuedMark() { --*count_; }

 private:
  QueuedCount count_;
};

}  // namespace

void MainQueue::install(std::shared_ptr<MainQueueImpl> impl) {
  slot() = std::move(impl);
  queued() = std::make_shared<std::atomic<int64_t>>(0);
}

MainQueueImpl& MainQueue::impl() { return *slot(); }

void MainQueue::async(Task task) {
  // Before main installs a queue (unit tests of code that logs) there is no main thread to
  // run on, and the task is dropped.
  if (slot()) impl().post([mark = QueuedMark(), task = std::move(task)] { task(); });
}

void MainQueue::sync(const Task& task) {
  if (isMain()) {
    task();
    return;
  }
  Semaphore done;
  impl().post([mark = QueuedMark(), &task, done] {
    task();
    done.signal();
  });
  done.wait();
}

TimerId MainQueue::after(Clock::Duration delay, Task task) {
  return impl().schedule(delay, Clock::Duration::zero(), std::move(task));
}

TimerId MainQueue::every(Clock::Duration interval, Task task) {
  return impl().schedule(interval, interval, std::move(task));
}

bool MainQueue::caughtUp() { return queued()->load() == 0; }
void MainQueue::cancel(TimerId id) { impl().cancel(id); }
bool MainQueue::isMain() { return slot() && impl().isMainThread(); }
void MainQueue::run() { impl().run(); }
void MainQueue::quit() { impl().quit(); }

// ---- GLib ----

struct GLibMainQueue::Loop {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  std::mutex mutex;
  std::map<TimerId, guint> sources;  // our timer ids to GLib source ids
  TimerId nextId = 1;
};

namespace {

struct TimerBox {
  Task task;
  bool repeating;
  std::function<void()> forget;  // drops a one-shot timer's id once it has fired
};

gboolean runTimer(gpointer data) {
  auto* box = static_cast<TimerBox*>(data);
  if (!box->repeating) box->forget();
  box->task();
  return box->repeating ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

void dropTimer(gpointer data) { delete static_cast<TimerBox*>(data); }

gboolean runOnce(gpointer data) {
  (*static_cast<Task*>(data))();
  return G_SOURCE_REMOVE;
}

void dropTask(gpointer data) { delete static_cast<Task*>(data); }

guint millis(Clock::Duration d) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
  return ms < 0 ? 0 : guint(ms);
}

}  // namespace

GLibMainQueue::GLibMainQueue() : loop_(std::make_unique<Loop>()), mainThread_(std::this_thread::get_id()) {}

GLibMainQueue::~GLibMainQueue() {
  // The default context outlives this queue: a timer left on it would reach the freed loop.
  std::map<TimerId, guint> sources;
  {
    std::lock_guard lock(loop_->mutex);
    sources.swap(loop_->sources);
  }
  for (const auto& [id, sourceId] : sources)
    if (GSource* source = g_main_context_find_source_by_id(nullptr, sourceId)) g_source_destroy(source);
  g_main_loop_unref(loop_->loop);
}

void GLibMainQueue::post(Task task) {
  // An idle source, never g_main_context_invoke: that runs the task inside its caller when the
  // caller owns the context, and async() must always return first.
  g_idle_add_full(G_PRIORITY_DEFAULT, runOnce, new Task(std::move(task)), dropTask);
}

TimerId GLibMainQueue::schedule(Clock::Duration delay, Clock::Duration repeat, Task task) {
  std::lock_guard lock(loop_->mutex);
  TimerId id = loop_->nextId++;
  bool repeating = repeat > Clock::Duration::zero();
  Loop* loop = loop_.get();
  auto* box = new TimerBox{std::move(task), repeating, [loop, id] {
                             std::lock_guard inner(loop->mutex);
                             loop->sources.erase(id);
                           }};
  // The first firing comes after `delay`; GLib repeats at the source's interval, so a repeating
  // timer uses `repeat` for both (every() passes the same value).
  GSource* source = g_timeout_source_new(millis(repeating ? repeat : delay));
  g_source_set_callback(source, runTimer, box, dropTimer);
  guint sourceId = g_source_attach(source, nullptr);
  g_source_unref(source);
  loop_->sources[id] = sourceId;
  return id;
}

void GLibMainQueue::cancel(TimerId id) {
  std::lock_guard lock(loop_->mutex);
  auto it = loop_->sources.find(id);
  if (it == loop_->sources.end()) return;
  if (GSource* source = g_main_context_find_source_by_id(nullptr, it->second)) g_source_destroy(source);
  loop_->sources.erase(it);
}

bool GLibMainQueue::isMainThread() const { return std::this_thread::get_id() == mainThread_; }

void GLibMainQueue::run() { g_main_loop_run(loop_->loop); }

void GLibMainQueue::quit() { g_main_loop_quit(loop_->loop); }

// ---- Manual ----

ManualMainQueue::ManualMainQueue(std::shared_ptr<ManualClock> clock)
    : clock_(std::move(clock)), mainThread_(std::this_thread::get_id()) {}

void ManualMainQueue::post(Task task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  posted_.notify_all();
}

TimerId ManualMainQueue::schedule(Clock::Duration delay, Clock::Duration repeat, Task task) {
  std::lock_guard lock(mutex_);
  TimerId id = nextId_++;
  timers_[id] = Timer{clock_->now() + delay, repeat, std::move(task)};
  return id;
}

void ManualMainQueue::cancel(TimerId id) {
  std::lock_guard lock(mutex_);
  timers_.erase(id);
}

bool ManualMainQueue::isMainThread() const { return std::this_thread::get_id() == mainThread_; }

void ManualMainQueue::run() {
  while (!quitRequested()) {
    runPending();
    std::unique_lock lock(mutex_);
    posted_.wait_for(lock, std::chrono::milliseconds(5), [this] { return quit_ || !tasks_.empty(); });
  }
}

void ManualMainQueue::quit() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  posted_.notify_all();
}

bool ManualMainQueue::quitRequested() const {
  std::lock_guard lock(mutex_);
  return quit_;
}

std::optional<Task> ManualMainQueue::nextPosted() {
  std::lock_guard lock(mutex_);
  if (tasks_.empty()) return std::nullopt;
  Task task = std::move(tasks_.front());
  tasks_.pop_front();
  return task;
}

size_t ManualMainQueue::runPending() {
  size_t ran = 0;
  while (auto task = nextPosted()) {
    (*task)();
    ++ran;
  }
  return ran;
}

void ManualMainQueue::advance(Clock::Duration d) {
  const auto end = clock_->now() + d;
  for (;;) {
    runPending();
    TimerId id = 0;
    Timer fired;
    {
      std::lock_guard lock(mutex_);
      for (auto& [tid, timer] : timers_)
        if (timer.due <= end && (id == 0 || timer.due < timers_[id].due)) id = tid;
      if (id == 0) break;
      fired = timers_[id];
      if (fired.repeat > Clock::Duration::zero()) timers_[id].due += fired.repeat;
      else timers_.erase(id);
    }
    if (clock_->now() < fired.due) clock_->advance(fired.due - clock_->now());
    fired.task();
  }
  if (clock_->now() < end) clock_->advance(end - clock_->now());
  runPending();
}

bool ManualMainQueue::pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds realTimeout) {
  auto deadline = std::chrono::steady_clock::now() + realTimeout;
  for (;;) {
    runPending();
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::unique_lock lock(mutex_);
    posted_.wait_for(lock, std::chrono::milliseconds(2), [this] { return !tasks_.empty(); });
  }
}

}  // namespace vd
