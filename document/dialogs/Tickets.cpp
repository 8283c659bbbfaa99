/*
 * Tracks each job by its ticket: ticket() marks it pending, step() records how far it is, finish()
 * replaces both with a result, and result() hands that out once. lock_ guards these collections,
 * as jobs finish on other threads than the main one.
 */
#include "common/Uuid.h"
#include "document/dialogs/Dialogs.h"

namespace vd::files {

Dialogs::Dialogs() : lastUse_(Clock::current().now()) {}

Dialogs& Dialogs::shared() {
  // Never deleted, so queued tasks that captured `this` stay valid until the process ends.
  static auto* dialogs = new Dialogs;
  return *dialogs;
}

std::string Dialogs::ticket() {
  std::string t = newUUID();
  std::lock_guard guard(lock_);
  pending_.insert(t);
  return t;
}

void Dialogs::step(const std::string& ticket, double progress, const std::optional<std::string>& stage) {
  std::lock_guard guard(lock_);
  // A late report from a job that has already finished must not revive its ticket.
  if (!pending_.count(ticket)) return;
  progress_[ticket] = progress;
  // A report without a stage leaves the earlier stage in place.
  if (stage) stage_[ticket] = *stage;
}

void Dialogs::finish(const std::string& ticket, Json result) {
  std::lock_guard guard(lock_);
  pending_.erase(ticket);
  progress_.erase(ticket);
  stage_.erase(ticket);
  results_[ticket] = std::move(result);
}

Json Dialogs::result(const std::string& ticket) {
  std::lock_guard guard(lock_);
  // The result is moved out and erased, so a second request for the same ticket gets the closing
  // error below, as an unknown ticket does.
  if (auto it = results_.find(ticket); it != results_.end()) {
    Json stored = std::move(it->second);
    results_.erase(it);
    return stored;
  }
  if (pending_.count(ticket)) {
    Json running = {{"ok", true}, {"done", false}};
    if (auto p = progress_.find(ticket); p != progress_.end()) running["p"] = jsonNumberOrNull(p->second);
    if (auto s = stage_.find(ticket); s != stage_.end()) running["s"] = s->second;
    return running;
  }
  return {{"ok", false},
          {"done", true},
          {"msg", "The file dialog was closed before it answered - please try again."}};
}

Json Dialogs::cancelled() { return {{"ok", true}, {"done", true}, {"cancelled", true}}; }

Json Dialogs::noPanel() {
  return {{"ok", false}, {"done", true}, {"msg", "No file dialog can be shown: this program runs without a display."}};
}

}  // namespace vd::files
