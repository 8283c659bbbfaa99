// The companion's only way into PowerPoint: PPT::run sends PowerPoint the Apple event that runs
// an add-in macro and turns whatever comes back into a macro reply ("OK", "OK|…" or "ERR|…";
// the bridge's own failures are "ERR|" replies too, so callers handle one form).
//
// Every macro call goes through one serial queue, "dravo.powerpoint", so PowerPoint never sees
// two calls of the companion at once, and the main thread never waits for PowerPoint here: a
// call made on the main thread is refused.
#pragma once

#include "common/Queues.h"
#include "common/Rect.h"
#include "common/AddinMacros.h"
#include "platform/Workspace.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vd::companion {

class PPT {
 public:
  static constexpr std::string_view bundleID = "com.microsoft.Powerpoint";

  // The serial queue of every macro call; lives for the whole process.
  static DispatchQueue& queue();

  // Runs the add-in macro MACRO_PREFIX + `macro` with its text parameters and waits at most
  // `timeout` seconds for PowerPoint (plus the time spent behind earlier calls). Refused on the
  // main thread; runs inline when already on the PowerPoint queue.
  static std::string run(std::string_view macro, const std::vector<std::string>& args = {},
                         double timeout = 60);
  // The same with the macro's own time-out from the add-in's table.
  static std::string run(const AddinMacro& macro, const std::vector<std::string>& args = {});

  // The running PowerPoint, or nothing.
  static std::optional<platform::RunningApp> running();
  // Brings PowerPoint to the front (after yielding the companion's activation to it).
  static void activate();
  // PowerPoint's main window in window-list coordinates, or nothing when it has none on screen.
  static std::optional<Rect> windowBounds();

 private:
  static std::string send(std::string_view macro, const std::vector<std::string>& args, double timeout);
  static std::string explain(std::string_view macro, int32_t code, const std::optional<std::string>& message);
};

// A text's UTF-8 bytes folded into a number, first byte highest: fourCC("GURL") == 0x4755524C.
uint32_t fourCC(std::string_view code);

}  // namespace vd::companion
