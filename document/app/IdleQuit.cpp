/*
 * Decides whether an idle program may end. The first reason to stay settles it: work under way,
 * then two quiet-time checks, then the companion; the probes are wired here to the program's own
 * dialogs, windows, jobs and answers.
 */
#include "document/app/IdleQuit.h"

#include "document/app/CompanionProcess.h"
#include "document/base/Settings.h"
#include "document/dialogs/Dialogs.h"
#include "document/services/ai/Drawer.h"
#include "document/services/models/Packs.h"
#include "document/windows/DocWindows.h"

#include <algorithm>

namespace vd::files {

namespace {

// The companion (MAIN_APP) is the program of this name; Linux knows programs by their files.
constexpr std::string_view kCompanionProgram = "velkdravo";

bool ask(const std::function<bool()>& probe) { return probe && probe(); }

}  // namespace

bool keepRunning(const IdleProbes& p, Clock::TimePoint started, Clock::TimePoint now) {
  if (ask(p.dialogShowing) || ask(p.windowOpen) || ask(p.opening) || ask(p.drawing) || ask(p.downloading) ||
      ask(p.answering))
    return true;
  const Clock::Duration quiet = settings().idle.quiet;
  if (now - started < quiet) return true;
  // With 60 s of quiet, a start at 0 and a last use at 50, the program stays at 109 and reaches
  // the companion question at 110.
  const Clock::TimePoint lastUse = p.lastUse ? p.lastUse() : started;
  if (now - lastUse < quiet) return true;
  return ask(p.companionRunning);
}

// The probes are filled by position and the yes/no ones share a type, so a swapped pair would
// still compile. `answers` is held by reference and must outlive them.
IdleProbes programProbes(const InFlight& answers) {
  return {
      [] { return Dialogs::shared().openCount() > 0; },
      [] { return DocWindows::shared().hasWindows(); },
      [] { return DocWindows::shared().opening() > 0; },
      [] { return Drawer::shared().busy(); },
      [] { return Packs::running().has_value(); },
      [&answers] { return answers.count() > 0; },
      [&answers] { return std::max(Dialogs::shared().lastUse(), answers.lastEnded().value_or(Clock::TimePoint())); },
      [] { return companionRunning(kCompanionProgram, settings().COMPANION_PORT); },
  };
}

}  // namespace vd::files
