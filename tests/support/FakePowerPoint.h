// A scripted PowerPoint for the Apple-event transport: answers per macro name, delays on the
// injected clock, time-outs, 'errn'/'errs' replies, send errors, and a record of every call.
//
//   FakePowerPoint ppt;
//   ppt.answer("Qiv_Version", "OK|dev");
//   ppt.answer("Qiv_Geom", {Reply::text("OK|…"), Reply::error(-1712)});   // one per call, last repeats
//   ppt.answer("Qiv_Insert", Reply::text("OK|…").after(secs(2)));         // PowerPoint takes 2 s
//   ppt.answerWith("Qiv_Read", [](const FakePowerPoint::Call& c) { return Reply::text(…); });
//
// A macro without a script answers "OK". A reply that takes longer than the call's time-out
// gives the time-out error -1712 once the time-out has passed.
#pragma once

#include "common/Clock.h"
#include "companion/powerpoint/ScriptedPowerPoint.h"
#include "platform/AppleEvents.h"

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vd::test {

// The stand-in's reply (text, errors, delay) with a hook of its own.
struct Reply : companion::ScriptedReply {
  std::function<void()> whileBusy;        // runs while the call is in flight (e.g. waits on a test's signal)

  static Reply text(std::string direct);
  static Reply none();                                      // a reply without '----'
  static Reply appError(int32_t errn, std::optional<std::string> errs = std::nullopt);  // 'errn'/'errs'
  static Reply error(int32_t code, std::string message = "");                           // sending failed
  Reply after(Clock::Duration d) &&;
  Reply holding(std::function<void()> f) &&;
};

class FakePowerPoint final : public platform::AppleEventSender {
 public:
  struct Call {
    std::string macro;                 // without the macro prefix
    std::string fullName;              // the 'Str#' parameter as sent
    std::optional<std::vector<std::string>> args;   // 'tpAE', absent when not sent
    double timeout = 0;                // seconds
    uint32_t eventClass = 0;
    uint32_t eventID = 0;
    std::string target;
    Clock::TimePoint at;               // on the injected clock
  };

  void answer(const std::string& macro, Reply reply);
  void answer(const std::string& macro, std::vector<Reply> replies);
  void answer(const std::string& macro, const std::string& direct) { answer(macro, Reply::text(direct)); }
  void answerWith(const std::string& macro, std::function<Reply(const Call&)> script);

  std::vector<Call> calls() const;
  std::vector<std::string> macros() const;     // the called macro names, in order
  size_t count(const std::string& macro) const;
  // Whether two calls were ever in flight at the same time.
  bool overlapped() const { return maxInFlight_ > 1; }
  int inFlight() const { return inFlight_; }

  platform::AppleEventResult send(const platform::AppleEvent& event) override;

 private:
  Reply replyFor(const Call& call);

  mutable std::mutex mutex_;
  std::map<std::string, std::vector<Reply>> scripted_;
  std::map<std::string, size_t> used_;
  std::map<std::string, std::function<Reply(const Call&)>> computed_;
  std::vector<Call> calls_;
  std::atomic<int> inFlight_{0};
  std::atomic<int> maxInFlight_{0};
};

}  // namespace vd::test
