#include "tests/support/ReportedPort.h"

#include "common/Files.h"
#include "common/Numbers.h"
#include "common/PortFile.h"
#include "common/Text.h"
#include "document/base/Edition.h"

#include <sys/wait.h>

#include <thread>

namespace vd::test {

std::filesystem::path companionRuntime(const std::filesystem::path& xdgRuntime) { return xdgRuntime / "velkdravo"; }

std::filesystem::path documentRuntime(const std::filesystem::path& xdgRuntime, bool korvel) {
  return companionRuntime(xdgRuntime) / files::Edition::of(korvel).bundleID;
}

uint16_t awaitReportedPort(const std::filesystem::path& runtimeFolder, const std::function<bool()>& running,
                           std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    // The file is written whole, so a number that parses is the port.
    if (auto text = readFile(portFile(runtimeFolder))) {
      auto port = parseUnsigned(trim(*text));
      if (port && *port > 0 && *port <= 65535) return uint16_t(*port);
    }
    if (!running()) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return 0;
}

bool stillRunning(pid_t pid) {
  siginfo_t info{};
  return ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

}  // namespace vd::test
