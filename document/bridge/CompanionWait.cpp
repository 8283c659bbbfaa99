/*
 * Collects callbacks and answers them in batches from one wait at a time on a serial queue. The
 * mutex guards the steps, the waiting list and the running flag, but is released while steps and
 * callbacks run, so a callback may call whenReady again.
 */
#include "document/bridge/CompanionWait.h"

#include "common/Clock.h"
#include "common/Semaphore.h"
#include "document/bridge/MainApp.h"

namespace vd::files {

namespace {

// The pauses alone come to 30 x 0.5 s = 15 s; the time each ping takes is added to that.
constexpr int kPolls = 30;
constexpr double kPollSeconds = 0.5;

CompanionWait::Steps programSteps() {
  return {[] { return MainApp::answers(); }, [] { return startCompanion(settings()); }};
}

}  // namespace

CompanionWait::CompanionWait(Steps steps) : steps_(std::move(steps)) {}

CompanionWait& CompanionWait::shared() {
  static auto* wait = new CompanionWait(programSteps());  // lives for the whole run
  return *wait;
}

void CompanionWait::setSteps(Steps steps) {
  std::lock_guard guard(mutex_);
  steps_ = steps.answers && steps.start ? std::move(steps) : programSteps();
}

void CompanionWait::whenReady(Then then) {
  {
    std::lock_guard guard(mutex_);
    waiting_.push_back(std::move(then));
    if (running_) return;
    running_ = true;
  }
  queue_.async([this] { run(); });
}

// Must not be called from a callback: it would block the very thread that has to deliver its
// outcome.
CompanionReadiness CompanionWait::ready() {
  auto outcome = std::make_shared<CompanionReadiness>();
  Semaphore done;
  whenReady([outcome, done](const CompanionReadiness& r) {
    *outcome = r;
    done.signal();
  });
  done.wait();
  return *outcome;
}

void CompanionWait::run() {
  for (;;) {
    CompanionReadiness outcome = once();
    std::vector<Then> waiting;
    {
      std::lock_guard guard(mutex_);
      waiting.swap(waiting_);
    }
    for (auto& then : waiting) then(outcome);
    // Those who asked while the outcome was handed out wait for a wait of their own.
    std::lock_guard guard(mutex_);
    // The list is checked and the flag cleared under one lock. Otherwise a caller could queue
    // itself in between, see running_ still true and never be answered.
    if (waiting_.empty()) {
      running_ = false;
      return;
    }
  }
}

CompanionReadiness CompanionWait::once() {
  Steps steps;
  {
    std::lock_guard guard(mutex_);
    steps = steps_;
  }
  if (steps.answers()) return {true, false, {}};
  CompanionStart start = steps.start();
  if (!start.started) return {false, true, start.problem};
  for (int poll = 0; poll < kPolls; ++poll) {
    Clock::current().sleepFor(secs(kPollSeconds));
    // Asked before failure(), so a companion that answers counts as ready even if the program
    // started here has ended badly.
    if (steps.answers()) return {true, true, {}};
    if (auto failure = start.started->failure()) return {false, true, *failure};
  }
  return {false, true, start.started->silence()};
}

}  // namespace vd::files
