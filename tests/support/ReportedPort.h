// The port a built program listens on when a test starts it with port 0: the program reserves a
// free port and writes its number to the file "port" in its runtime folder (common/PortFile.h).
#pragma once

#include "tests/support/Patience.h"

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>

namespace vd::test {

// The runtime folder of the companion and of a document program's edition, under the folder a
// test names in XDG_RUNTIME_DIR.
std::filesystem::path companionRuntime(const std::filesystem::path& xdgRuntime);
std::filesystem::path documentRuntime(const std::filesystem::path& xdgRuntime, bool korvel);

// Waits until the file in `runtimeFolder` holds a port and gives it; 0 when `running` says the
// program has ended, or after `limit`. Remove a file a former run left before starting the program.
uint16_t awaitReportedPort(const std::filesystem::path& runtimeFolder, const std::function<bool()>& running,
                           std::chrono::milliseconds limit = kPatience);

// True while the child `pid` has not ended; it is not reaped, so its status can still be read.
bool stillRunning(pid_t pid);

}  // namespace vd::test
