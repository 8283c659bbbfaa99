#include "document/app/IdleQuit.h"

#include "common/Text.h"
#include "document/dialogs/Dialogs.h"
#include "document/services/ai/Drawer.h"
#include "document/services/models/Packs.h"
#include "document/windows/DocWindows.h"

#include <unistd.h>

#include <filesystem>

namespace vd::files {

namespace fs = std::filesystem;

namespace {

// The companion (MAIN_APP) is the program of this name; Linux knows programs by their files.
constexpr std::string_view kCompanionProgram = "velkdravo";

bool ask(const std::function<bool()>& probe) { return probe && probe(); }

}  // namespace

bool keepRunning(const IdleProbes& p, Clock::TimePoint started, Clock::TimePoint now) {
  if (ask(p.dialogShowing) || ask(p.windowOpen) || ask(p.opening) || ask(p.drawing) || ask(p.downloading))
    return true;
  if (now - started < kIdleQuiet) return true;
  const Clock::TimePoint lastUse = p.lastUse ? p.lastUse() : started;
  if (now - lastUse < kIdleQuiet) return true;
  return ask(p.companionRunning);
}

IdleProbes programProbes() {
  return {
      [] { return Dialogs::shared().openCount() > 0; },
      [] { return DocWindows::shared().hasWindows(); },
      [] { return DocWindows::shared().opening() > 0; },
      [] { return Drawer::shared().busy(); },
      [] { return Packs::running().has_value(); },
      [] { return Dialogs::shared().lastUse(); },
      [] { return programRunning(kCompanionProgram); },
  };
}

bool programRunning(std::string_view name) {
  std::error_code ec;
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string pid = it->path().filename().string();
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    // Only this user's processes show their executable; a replaced file reads "… (deleted)".
    std::error_code readError;
    std::string exe = fs::read_symlink(it->path() / "exe", readError).string();
    if (readError) continue;
    if (endsWith(exe, " (deleted)")) exe.resize(exe.size() - 10);
    if (fs::path(exe).filename().native() == name) return true;
  }
  return false;
}

}  // namespace vd::files
