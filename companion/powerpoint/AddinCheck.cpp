#include "companion/powerpoint/AddinCheck.h"

#include "common/Clock.h"
#include "common/MainQueue.h"
#include "common/Text.h"
#include "companion/Log.h"
#include "companion/powerpoint/MacroReply.h"
#include "companion/powerpoint/PPT.h"
#include "companion/Settings.h"
#include "platform/Services.h"

namespace vd::companion {

namespace {

constexpr int kLoadPolls = 30;
constexpr double kPollInterval = 0.5;

// The add-in's name as an AppleScript string literal's content.
std::string quotedAddinName() {
  return replaceAll(replaceAll(settings().ADDIN_NAME, "\\", "\\\\"), "\"", "\\\"");
}

}  // namespace

const std::string& AddinCheck::mine() {
#ifdef VD_VERSION
  static const std::string version = VD_VERSION;
#else
  static const std::string version = "?";
#endif
  return version;
}

bool AddinCheck::matches(std::string_view reply) {
  return reply == "OK|" + mine() || reply == "OK|dev";
}

void AddinCheck::passed() {
  ok = true;
  panel();
}

std::optional<std::string> AddinCheck::problem() {
  if (ok) return std::nullopt;
  std::string reply = PPT::run(Macros::Version);
  if (matches(reply)) {
    passed();
    return std::nullopt;
  }
  // A bare "OK" carries no version at all: it is another add-in's answer, so it takes the
  // reload path like any other version instead of reaching the user as a message.
  if (!startsWith(reply, "OK|") && reply != "OK" && reply.find("not load") == std::string::npos) {
    std::string message = replyError(reply);
    return message.empty() ? "PowerPoint did not answer." : message;
  }

  log("Add-in in PowerPoint answered " + prefixChars(reply, 40) + "; app is " + mine() +
      " - reloading the add-in");
  reload();
  reply = PPT::run(Macros::Version);
  if (matches(reply)) {
    log("Add-in reloaded: " + reply);
    passed();
    return std::nullopt;
  }
  log("After reload the add-in answered: " + prefixChars(reply, 80));
  if (startsWith(reply, "OK|"))
    return "PowerPoint is still using Dravo " + reply.substr(3) + ", this is " + mine() +
           ". Save your work and restart PowerPoint.";
  return "PowerPoint could not load the Dravo add-in's code. Save your work, restart PowerPoint, and if it "
         "still fails tell Nemmo (the details are in ~/Library/Logs/Velk Dravo.log).";
}

void AddinCheck::panel() {
  std::string reply = PPT::run(Macros::Panel);
  if (reply == "OK|new")
    log("Set up the side panel: Home > Dravo panel shows after PowerPoint restarts.");
  else if (!startsWith(reply, "OK|"))
    log("Could not set up the side panel: " + replyError(reply));
}

void AddinCheck::reload() {
  const std::string addin = "add in \"" + quotedAddinName() + "\"";
  script(join({"tell application \"Microsoft PowerPoint\"",
               "  with timeout of 30 seconds",
               "    set loaded of " + addin + " to false",
               "  end timeout",
               "  with timeout of 120 seconds",
               "    set loaded of " + addin + " to true",
               "  end timeout",
               "end tell"},
              "\n"));
  const std::string query = "tell application \"Microsoft PowerPoint\" to return loaded of " + addin;
  for (int attempt = 1; attempt <= kLoadPolls; ++attempt) {
    auto loaded = script(query);
    if (loaded && loaded->booleanValue()) return;
    if (attempt < kLoadPolls) Clock::current().sleepFor(secs(kPollInterval));
  }
}

std::optional<platform::ScriptValue> AddinCheck::script(const std::string& source) {
  auto runner = platform::services().appleScript;
  return MainQueue::syncResult([&] { return runner->run(source); });
}

}  // namespace vd::companion
