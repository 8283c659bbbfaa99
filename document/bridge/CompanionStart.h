// Starting the companion when it does not answer: the program velkdravo beside this one (the same
// bin/ folder, of a build or of an install), run with the start link as its one argument. The
// user's first companion takes the link itself; a later one hands it to the running one and
// ends. It is started directly, not through the desktop's handler for the link: that handler
// exists only where the companion's .desktop file was registered for the user, which an install
// does not do by itself.
//
// The companion inherits this program's environment, with the port this program looks for it on
// (QIVDRA_PORT), and runs in a session of its own, so it outlives this program and its terminal.
// What it says on standard error while its start is watched is kept, so a start that fails can
// say why.
#pragma once

#include "document/base/Settings.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace vd::files {

// A companion program started and not yet known to answer.
class StartedCompanion {
 public:
  virtual ~StartedCompanion() = default;
  // Once the program has ended without success: why, and what to run. Nothing while it runs and
  // after a successful end (a start that handed its link to a running companion).
  virtual std::optional<std::string> failure() = 0;
  // Why nothing answers although the program was started, and what to run.
  virtual std::string silence() const = 0;
};

struct CompanionStart {
  std::shared_ptr<StartedCompanion> started;  // null when nothing could be started
  std::string problem;                        // then: why, and what to run
};

// Where the companion program is looked for: beside the running program.
std::filesystem::path companionProgram();

// Starts the companion program for settings `s`. When there is none beside this program, the start
// link goes to the desktop's handler instead, except in tests that name the companion's port:
// those open nothing through the desktop.
CompanionStart startCompanion(const Settings& s);

}  // namespace vd::files
