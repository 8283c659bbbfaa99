// The processes a program under test starts in its turn (the companion a document program
// starts, WebKit's web processes), found under /proc by their parent, so a test can end exactly
// those.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <vector>

namespace vd::test {

// The descendants of `root` (its children, theirs, and so on) that run `program`, compared by
// file name when `program` has no folder, else by full path.
std::vector<pid_t> descendantsRunning(pid_t root, const std::filesystem::path& program);

// Ends a process that is not this one's child (SIGTERM, then SIGKILL after `grace`) and waits
// until it is gone or only its exit is left to be collected.
void endProcess(pid_t pid, std::chrono::milliseconds grace = std::chrono::seconds(20));

}  // namespace vd::test
