// Facts about the machine the AI features depend on: whether the processor is 64-bit Arm, and how
// much graphics memory is in use and allowed.
//
// On Linux the processor comes from uname ("aarch64" or "arm64"); there is no graphics registry
// to read, so gpu() always answers nothing (callers then count the memory as enough). Tests
// install a scripted probe.
#pragma once

#include <memory>
#include <optional>

namespace vd::platform {

struct GpuMemory {
  double used = 0;   // bytes in use
  double limit = 0;  // bytes the graphics side may take
};

class MachineProbe {
 public:
  virtual ~MachineProbe() = default;
  virtual bool arm64() = 0;
  virtual std::optional<GpuMemory> gpu() = 0;

  // The installed probe (the Linux one until a test installs another; null puts it back).
  static std::shared_ptr<MachineProbe> current();
  static void install(std::shared_ptr<MachineProbe> probe);
};

class LinuxMachineProbe final : public MachineProbe {
 public:
  bool arm64() override;
  std::optional<GpuMemory> gpu() override { return std::nullopt; }
};

}  // namespace vd::platform
