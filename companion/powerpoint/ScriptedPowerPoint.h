// A PowerPoint that answers add-in macros from a script instead of the Apple-event transport:
// the test stand-in that QIVDRA_TEST_POWERPOINT=<file.json> switches on for the built program,
// and the reply logic the in-process fake of the unit tests shares.
//
// The script file is a JSON object from macro name ("Qiv_Version") to a reply text, a list of
// reply texts used one per call (the last repeats), or {"reply": text, "after": seconds}
// (answered that much later; the call's time-out still applies). A macro the file does not name
// answers "ERR|No answer scripted for <name>.". The file is read again on every call; every call
// is appended to "<file>.calls" as one JSON line {"macro", "args", "timeout"}.
//
// Not for: anything but tests. Without the switch the program never builds one.
#pragma once

#include "common/Clock.h"
#include "common/Json.h"
#include "platform/AppleEvents.h"
#include "platform/Services.h"
#include "platform/Workspace.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vd::companion {

// One macro call as an Apple event carries it.
struct MacroCall {
  std::string macro;                               // without the macro prefix
  std::string fullName;                            // as sent
  std::optional<std::vector<std::string>> args;    // absent when the event has none
  double timeout = 0;                              // seconds

  static MacroCall of(const platform::AppleEvent& event, std::string_view prefix);
};

// A scripted answer to one call.
struct ScriptedReply {
  std::optional<std::string> direct;                 // the reply text
  std::optional<int32_t> errn;                       // PowerPoint's own error
  std::optional<std::string> errs;
  std::optional<platform::AppleEventError> sendError;  // the transport failed
  Clock::Duration delay{};                           // PowerPoint's time to answer

  // Waits the delay on the clock and answers; a delay beyond `timeout` waits the time-out and
  // answers the time-out error -1712, as the transport does.
  platform::AppleEventResult answer(Clock::Duration timeout) const;
};

// The reply of call number `used` (from 0) of a macro with these replies: one per call, the
// last repeating.
template <class R>
const R& nthReply(const std::vector<R>& replies, size_t used) {
  return replies[std::min(used, replies.size() - 1)];
}

// The stand-in's transport: answers from the script file.
class ScriptedPowerPoint final : public platform::AppleEventSender {
 public:
  explicit ScriptedPowerPoint(std::filesystem::path script);
  platform::AppleEventResult send(const platform::AppleEvent& event) override;

  // The reply the script gives to call number `used` of `macro`.
  static ScriptedReply replyFrom(const std::optional<Json>& script, const std::string& macro, size_t used);

 private:
  const std::filesystem::path script_;
  std::mutex mutex_;
  std::map<std::string, size_t> used_;
};

// The stand-in's workspace: PowerPoint runs (as this process), nothing else, no windows.
class ScriptedWorkspace final : public platform::Workspace {
 public:
  std::vector<platform::RunningApp> runningApplications() override;
  std::optional<platform::RunningApp> frontmostApplication() override { return std::nullopt; }
  void activate(const platform::RunningApp&) override {}
  void yieldActivation(const platform::RunningApp&) override {}
  std::vector<platform::WindowEntry> onScreenWindows() override { return {}; }
};

// The services with the stand-in in place of PowerPoint and the workspace.
platform::Services standInServices(const std::filesystem::path& script);

}  // namespace vd::companion
