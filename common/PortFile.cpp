#include "common/PortFile.h"

#include "common/Files.h"
#include "common/LoopbackReserve.h"
#include "common/Numbers.h"

namespace vd {

std::filesystem::path portFile(const std::filesystem::path& runtimeFolder) { return runtimeFolder / "port"; }

std::optional<uint16_t> reserveAndReportPort(const std::filesystem::path& runtimeFolder, std::string* problem) {
  std::string error;
  auto port = reserveLoopbackPort(&error);
  if (!port) {
    if (problem) *problem = "no port on 127.0.0.1 could be taken (" + error + ")";
    return std::nullopt;
  }
  std::error_code written;
  if (!writeFileAtomically(portFile(runtimeFolder), formatInt(*port) + "\n", &written)) {
    if (problem) *problem = "cannot write " + portFile(runtimeFolder).string() + " (" + written.message() + ")";
    return std::nullopt;
  }
  return port;
}

}  // namespace vd
