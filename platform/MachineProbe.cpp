#include "platform/MachineProbe.h"

#include <sys/utsname.h>

#include <cstring>
#include <mutex>

namespace vd::platform {

namespace {
std::mutex mutex;
std::shared_ptr<MachineProbe>& installed() {
  static auto* probe = new std::shared_ptr<MachineProbe>(std::make_shared<LinuxMachineProbe>());
  return *probe;
}
}  // namespace

std::shared_ptr<MachineProbe> MachineProbe::current() {
  std::lock_guard guard(mutex);
  return installed();
}

void MachineProbe::install(std::shared_ptr<MachineProbe> probe) {
  std::lock_guard guard(mutex);
  installed() = probe ? std::move(probe) : std::make_shared<LinuxMachineProbe>();
}

bool LinuxMachineProbe::arm64() {
  utsname name{};
  if (uname(&name) != 0) return false;
  return std::strcmp(name.machine, "aarch64") == 0 || std::strcmp(name.machine, "arm64") == 0;
}

}  // namespace vd::platform
