/*
 * Turns an Apple event into a canned answer read from a JSON file. ScriptedPowerPoint::send
 * unpacks the event into a MacroCall, numbers and logs the call, then has replyFrom pick the reply
 * whose answer() plays out the delay. standInServices puts this sender and the matching workspace
 * into otherwise default services.
 */
#include "companion/powerpoint/ScriptedPowerPoint.h"

#include "common/Files.h"
#include "common/Numbers.h"
#include "common/Text.h"
#include "companion/powerpoint/PPT.h"
#include "companion/Settings.h"

#include <unistd.h>

#include <cmath>

namespace vd::companion {

MacroCall MacroCall::of(const platform::AppleEvent& event, std::string_view prefix) {
  MacroCall call;
  if (auto name = event.params.find(fourCC("Str#")); name != event.params.end())
    if (const auto* text = std::get_if<std::string>(&name->second)) call.fullName = *text;
  // A name without the prefix is kept whole, so macro then equals fullName.
  call.macro = startsWith(call.fullName, prefix) ? call.fullName.substr(prefix.size()) : call.fullName;
  if (auto args = event.params.find(fourCC("tpAE")); args != event.params.end())
    if (const auto* list = std::get_if<std::vector<std::string>>(&args->second)) call.args = *list;
  call.timeout = toSeconds(event.timeout);
  return call;
}

platform::AppleEventResult ScriptedReply::answer(Clock::Duration timeout) const {
  // Only a longer delay times out: with a 5 s time-out, a 5 s delay still replies, while 6 s waits
  // 5 s and gives -1712.
  if (delay > timeout) {
    Clock::current().sleepFor(timeout);
    return platform::AppleEventError{-1712, "AppleEvent timed out."};
  }
  if (delay > Clock::Duration::zero()) Clock::current().sleepFor(delay);
  if (sendError) return *sendError;
  platform::AppleEventReply out;
  if (direct) out.params[fourCC("----")] = *direct;
  if (errn) out.params[fourCC("errn")] = *errn;
  if (errs) out.params[fourCC("errs")] = *errs;
  return out;
}

ScriptedPowerPoint::ScriptedPowerPoint(std::filesystem::path script) : script_(std::move(script)) {}

namespace {

constexpr uint64_t kMaxScript = uint64_t(64) << 20;

// One reply of the script: a text, or {"reply": text, "after": seconds}.
std::optional<ScriptedReply> readReply(const Json& entry) {
  ScriptedReply reply;
  if (entry.is_string()) {
    reply.direct = entry.get<std::string>();
    return reply;
  }
  auto text = jsonString(entry, "reply");
  if (!text) return std::nullopt;
  reply.direct = *text;
  double after = jsonNumber(entry, "after").value_or(0);
  // A negative or non-finite delay counts as none, and the cap turns 1e9 into 1e6 seconds.
  if (std::isfinite(after) && after > 0) reply.delay = secs(std::min(after, 1e6));
  return reply;
}

}  // namespace

ScriptedReply ScriptedPowerPoint::replyFrom(const std::optional<Json>& script, const std::string& macro, size_t used) {
  ScriptedReply missing;
  missing.direct = "ERR|No answer scripted for " + macro + ".";
  if (!script || !script->is_object()) return missing;
  auto it = script->find(macro);
  if (it == script->end()) return missing;
  if (!it->is_array()) return readReply(*it).value_or(missing);
  std::vector<ScriptedReply> replies;
  // Unreadable entries are skipped and use up no call: ["a", {}, "b"] gives "a" to call 0 and "b"
  // from call 1 on.
  for (const auto& entry : *it)
    if (auto reply = readReply(entry)) replies.push_back(std::move(*reply));
  // nthReply subtracts 1 from the size, which would wrap around on an empty list.
  if (replies.empty()) return missing;
  return nthReply(replies, used);
}

platform::AppleEventResult ScriptedPowerPoint::send(const platform::AppleEvent& event) {
  MacroCall call = MacroCall::of(event, settings().MACRO_PREFIX);
  size_t used = 0;
  {
    // Counting and logging under one lock keeps the logged lines in the order of the call numbers.
    // The lock is released before the reply's delay, so a slow answer does not hold up other
    // calls.
    std::lock_guard lock(mutex_);
    used = used_[call.macro]++;
    Json line = {{"macro", call.macro},
                 {"args", call.args.value_or(std::vector<std::string>{})},
                 {"timeout", call.timeout}};
    appendToFile(script_.string() + ".calls", dumpJson(line) + "\n");
  }
  std::optional<Json> script;
  // If the file cannot be read, script stays empty and replyFrom gives its "ERR|" text.
  if (auto text = readFile(script_, kMaxScript)) script = parseJson(*text);
  return replyFrom(script, call.macro, used).answer(event.timeout);
}

std::vector<platform::RunningApp> ScriptedWorkspace::runningApplications() {
  return {{std::string(PPT::bundleID), int32_t(::getpid())}};
}

platform::Services standInServices(const std::filesystem::path& script) {
  platform::Services services = platform::Services::linuxDefaults();
  services.appleEvents = std::make_shared<ScriptedPowerPoint>(script);
  services.workspace = std::make_shared<ScriptedWorkspace>();
  return services;
}

}  // namespace vd::companion
