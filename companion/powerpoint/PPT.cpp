#include "companion/powerpoint/PPT.h"

#include "common/MainQueue.h"
#include "common/Numbers.h"
#include "common/Text.h"
#include "companion/Log.h"
#include "companion/Settings.h"
#include "platform/Services.h"

namespace vd::companion {

namespace {

constexpr std::string_view kNotRunning =
    "ERR|PowerPoint is not running. Open your presentation in PowerPoint, then try again.";

}  // namespace

uint32_t fourCC(std::string_view code) {
  uint32_t value = 0;
  for (unsigned char byte : code) value = (value << 8) + byte;
  return value;
}

DispatchQueue& PPT::queue() {
  static auto* queue = new SerialQueue("dravo.powerpoint");
  return *queue;
}

std::string PPT::run(std::string_view macro, const std::vector<std::string>& args, double timeout) {
  if (MainQueue::isMain()) {
    log("PPT.run(" + std::string(macro) + ") was called on the main thread - refused");
    return "ERR|Internal error: PowerPoint was asked from the main thread.";
  }
  if (queue().isCurrent()) return send(macro, args, timeout);
  return queue().syncResult([&] { return send(macro, args, timeout); });
}

std::string PPT::run(const AddinMacro& macro, const std::vector<std::string>& args) {
  return run(macro.name, args, macro.timeout);
}

std::optional<platform::RunningApp> PPT::running() {
  for (auto& app : platform::services().workspace->runningApplications())
    if (app.bundleID == bundleID) return app;
  return std::nullopt;
}

void PPT::activate() {
  auto app = running();
  if (!app) return;
  auto workspace = platform::services().workspace;
  workspace->yieldActivation(*app);
  workspace->activate(*app);
}

std::optional<Rect> PPT::windowBounds() {
  auto app = running();
  if (!app) return std::nullopt;
  for (const auto& w : platform::services().workspace->onScreenWindows())
    if (w.ownerPID == app->pid && w.layer == 0 && w.bounds.width > 200 && w.bounds.height > 150)
      return w.bounds;
  return std::nullopt;
}

std::string PPT::send(std::string_view macro, const std::vector<std::string>& args, double timeout) {
  if (!running()) return std::string(kNotRunning);

  platform::AppleEvent event;
  event.eventClass = fourCC("sPPT");
  event.eventID = fourCC("rVbM");
  event.targetBundleID = bundleID;
  event.params[fourCC("Str#")] = settings().MACRO_PREFIX + std::string(macro);
  if (!args.empty()) event.params[fourCC("tpAE")] = args;
  event.timeout = secs(timeout);

  auto result = platform::services().appleEvents->send(event);
  if (const auto* error = std::get_if<platform::AppleEventError>(&result))
    return explain(macro, error->code, error->message);
  const auto& reply = std::get<platform::AppleEventReply>(result);
  if (auto errn = reply.integer(fourCC("errn")); errn && *errn != 0)
    return explain(macro, *errn, reply.text(fourCC("errs")));

  std::string text = reply.text(fourCC("----")).value_or("");
  if (startsWith(text, "OK|") || text == "OK" || startsWith(text, "ERR|")) return text;
  if (!text.empty()) return "ERR|Unexpected reply: " + prefixChars(text, 200);
  return "ERR|PowerPoint did not answer.";
}

std::string PPT::explain(std::string_view macro, int32_t code, const std::optional<std::string>& message) {
  const std::string said = message.value_or("unknown error");
  const std::string number = formatInt(code);
  log(std::string(macro) + " failed: " + said + " (" + number + ")");
  switch (code) {
    case -600: case -609: case -903: case -10661:
      return "ERR|PowerPoint is not running (or has just quit). Open your presentation in PowerPoint, "
             "then try again.";
    case -1743: case -1744:
      return "ERR|The system is blocking Velk Dravo from controlling PowerPoint. Allow Velk Dravo to control "
             "PowerPoint in the system's privacy settings, then try again.";
    case -1712:
      // A minute whatever the call's time-out was: the sentence is about PowerPoint being stuck.
      return "ERR|PowerPoint took longer than a minute to answer. If it is showing a message, close it "
             "(a VBA alert can open off-screen - click PowerPoint and press Return), then check the slide "
             "before trying again.";
    case -128:
      return "ERR|Cancelled.";
    default:
      break;
  }
  if (code == -1708 || code == -18 || (message && lowerASCII(*message).find("macro") != std::string::npos))
    return "ERR|The Dravo add-in is not loaded in PowerPoint yet, so there was nothing to run (PowerPoint "
           "error " + number + ").";
  return "ERR|" + said + " (" + number + ")";
}

}  // namespace vd::companion
