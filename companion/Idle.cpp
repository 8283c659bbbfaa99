#include "companion/Idle.h"

#include "common/MainQueue.h"
#include "companion/Settings.h"

#include <mutex>

namespace vd::companion {

namespace {

struct State {
  Idle::Probes probes;
  std::optional<Clock::TimePoint> started;
  std::optional<Clock::TimePoint> lastRequest;
  std::optional<Clock::TimePoint> lastPane;  // none: the distant past
  int working = 0;
  std::shared_ptr<InFlight> answers = std::make_shared<InFlight>();
};

// The stamps are written from the server's workers too: a stamp taken as an answer leaves must
// be seen by any test that runs after the request stops counting, so it is written at once
// under this lock rather than handed to the main queue.
std::mutex gStamps;

State& state() {
  static auto* s = new State;
  return *s;
}

bool ask(const std::function<bool()>& probe) { return probe && probe(); }

// Stamps move only forward.
void stamp(std::optional<Clock::TimePoint>& at, Clock::TimePoint now) {
  if (!at || *at < now) at = now;
}

// lastRequest with the end of the last answer folded in; gStamps held.
std::optional<Clock::TimePoint>& requestStamp() {
  State& s = state();
  if (auto ended = s.answers->lastEnded()) stamp(s.lastRequest, *ended);
  return s.lastRequest;
}

}  // namespace

void Idle::install(Probes probes) { state().probes = std::move(probes); }

void Idle::check() {
  MainQueue::async([] { test(); });
}

bool Idle::test() {
  if (holds()) return true;
  if (state().probes.quit) state().probes.quit();
  return false;
}

bool Idle::holds() {
  State& s = state();
  if (ask(s.probes.layerOpen) || ask(s.probes.drawWindow) || ask(s.probes.sidePanel)) return true;
  if (s.working > 0 || answers()->count() > 0) return true;
  if (ask(s.probes.statusVisible)) return true;
  const Clock::Duration quiet = settings().idle.quiet;
  const Clock::TimePoint now = Clock::current().now();
  std::lock_guard lock(gStamps);
  if (s.lastPane && now - *s.lastPane < quiet) return true;
  auto& lastRequest = requestStamp();
  if (!lastRequest) lastRequest = now;
  if (now - *lastRequest < quiet) return true;
  if (!s.started) s.started = now;
  return now - *s.started < quiet;
}

std::shared_ptr<InFlight> Idle::answers() {
  std::lock_guard lock(gStamps);
  return state().answers;
}

void Idle::heard() {
  auto now = Clock::current().now();
  std::lock_guard lock(gStamps);
  stamp(state().lastRequest, now);
}

void Idle::paneHeard() {
  auto now = Clock::current().now();
  std::lock_guard lock(gStamps);
  stamp(state().lastPane, now);
}

void Idle::workBegan() { ++state().working; }
void Idle::workEnded() { --state().working; }

std::optional<Clock::TimePoint> Idle::started() { return state().started; }
std::optional<Clock::TimePoint> Idle::lastRequest() {
  std::lock_guard lock(gStamps);
  return requestStamp();
}
std::optional<Clock::TimePoint> Idle::lastPane() {
  std::lock_guard lock(gStamps);
  return state().lastPane;
}
int Idle::working() { return state().working; }

void Idle::reset() {
  std::lock_guard lock(gStamps);
  state() = State{};
}

}  // namespace vd::companion
