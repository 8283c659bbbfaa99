#include "document/trace/SlidePic.h"

#include "common/Numbers.h"
#include "common/Text.h"
#include "platform/Services.h"

#include <algorithm>
#include <iterator>

namespace vd::files::SlidePic {

namespace {

// The add-in's file and module are fixed here: the companion's macro prefix does not apply.
constexpr const char* kMacroPrefix = "Velk_Dravo.ppam!Qiv.";
constexpr int32_t kNotPermitted = -1743;
constexpr const char* kNotPermittedReply =
    "ERR|The system is blocking Velk Dravo from asking PowerPoint for the picture: allow Velk Dravo to control "
    "PowerPoint in the system's privacy settings, then try again.";
// The codes of a PowerPoint that is not there to answer, which on Linux is every time.
constexpr int32_t kNotRunning[] = {-600, -609, -903, -10661};
constexpr const char* kNotRunningReply =
    "ERR|PowerPoint is not available on Linux, so the picture cannot be taken from the slide: save the picture "
    "as a file and open that to trace it.";
constexpr const char* kNoAnswer = "PowerPoint did not answer.";

// An AppleScript string literal of the text.
std::string quote(std::string_view text) {
  return "\"" + replaceAll(replaceAll(text, "\\", "\\\\"), "\"", "\\\"") + "\"";
}

}  // namespace

std::string script(const std::string& macro, const std::vector<std::string>& params) {
  std::vector<std::string> quoted;
  quoted.reserve(params.size());
  for (const auto& p : params) quoted.push_back(quote(p));
  return "with timeout of 60 seconds\n"
         "  tell application \"Microsoft PowerPoint\" to run VB macro macro name " +
         quote(kMacroPrefix + macro) + " list of parameters {" + join(quoted, ", ") + "}\nend timeout";
}

std::string run(const std::string& macro, const std::vector<std::string>& params) {
  auto outcome = platform::services().appleScript->execute(script(macro, params));
  if (const auto* value = std::get_if<platform::ScriptValue>(&outcome)) {
    // A script's text is Unicode; bytes from elsewhere are made valid before anyone reads them.
    if (auto text = value->text()) return validUTF8(*text);
  } else if (const auto* error = std::get_if<platform::ScriptError>(&outcome)) {
    if (error->number == kNotPermitted) return kNotPermittedReply;
    if (std::find(std::begin(kNotRunning), std::end(kNotRunning), error->number) != std::end(kNotRunning))
      return kNotRunningReply;
    std::string message = error->message.empty() ? kNoAnswer : validUTF8(error->message);
    return "ERR|" + message + " (" + formatInt(error->number) + ")";
  }
  return std::string("ERR|") + kNoAnswer + " (0)";
}

}  // namespace vd::files::SlidePic
