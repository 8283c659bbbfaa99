#include "tests/support/FakePowerPoint.h"

#include "common/Text.h"
#include "companion/powerpoint/PPT.h"
#include "companion/Settings.h"

namespace vd::test {

using companion::fourCC;

Reply Reply::text(std::string direct) {
  Reply r;
  r.direct = std::move(direct);
  return r;
}

Reply Reply::none() { return Reply{}; }

Reply Reply::appError(int32_t errn, std::optional<std::string> errs) {
  Reply r;
  r.errn = errn;
  r.errs = std::move(errs);
  return r;
}

Reply Reply::error(int32_t code, std::string message) {
  Reply r;
  r.sendError = platform::AppleEventError{code, std::move(message)};
  return r;
}

Reply Reply::after(Clock::Duration d) && {
  delay = d;
  return std::move(*this);
}

Reply Reply::holding(std::function<void()> f) && {
  whileBusy = std::move(f);
  return std::move(*this);
}

void FakePowerPoint::answer(const std::string& macro, Reply reply) { answer(macro, std::vector{std::move(reply)}); }

void FakePowerPoint::answer(const std::string& macro, std::vector<Reply> replies) {
  std::lock_guard lock(mutex_);
  scripted_[macro] = std::move(replies);
  used_[macro] = 0;
  computed_.erase(macro);
}

void FakePowerPoint::answerWith(const std::string& macro, std::function<Reply(const Call&)> script) {
  std::lock_guard lock(mutex_);
  computed_[macro] = std::move(script);
}

std::vector<FakePowerPoint::Call> FakePowerPoint::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::vector<std::string> FakePowerPoint::macros() const {
  std::vector<std::string> names;
  for (const auto& c : calls()) names.push_back(c.macro);
  return names;
}

size_t FakePowerPoint::count(const std::string& macro) const {
  size_t n = 0;
  for (const auto& c : calls()) n += c.macro == macro;
  return n;
}

Reply FakePowerPoint::replyFor(const Call& call) {
  std::function<Reply(const Call&)> script;
  {
    std::lock_guard lock(mutex_);
    if (auto it = computed_.find(call.macro); it != computed_.end()) script = it->second;
    else if (auto s = scripted_.find(call.macro); s != scripted_.end() && !s->second.empty()) {
      return companion::nthReply(s->second, used_[call.macro]++);
    }
  }
  return script ? script(call) : Reply::text("OK");
}

platform::AppleEventResult FakePowerPoint::send(const platform::AppleEvent& event) {
  int now = ++inFlight_;
  for (int seen = maxInFlight_; now > seen && !maxInFlight_.compare_exchange_weak(seen, now);) {
  }

  auto macroCall = companion::MacroCall::of(event, companion::settings().MACRO_PREFIX);
  Call call;
  call.macro = macroCall.macro;
  call.fullName = macroCall.fullName;
  call.args = macroCall.args;
  call.timeout = macroCall.timeout;
  call.eventClass = event.eventClass;
  call.eventID = event.eventID;
  call.target = event.targetBundleID;
  call.at = Clock::current().now();
  {
    std::lock_guard lock(mutex_);
    calls_.push_back(call);
  }

  Reply reply = replyFor(call);
  if (reply.whileBusy) reply.whileBusy();
  platform::AppleEventResult result = reply.answer(event.timeout);
  --inFlight_;
  return result;
}

}  // namespace vd::test
