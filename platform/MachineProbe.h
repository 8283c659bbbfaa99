// Facts about the machine the AI features depend on: whether a program (the AI engine) can run
// here, and how much graphics memory is in use and allowed.
//
// On Linux a program runs here when it is a regular file this user may execute and is either a
// script naming its interpreter or an ELF file built for this machine's processor (the program's
// own class and machine, whatever the architecture). The graphics memory comes from the DRM
// drivers that report video memory in sysfs (amdgpu's mem_info_vram_used and
// mem_info_vram_total, with the system memory it may map, mem_info_gtt_*); where no driver does,
// it is unknown. Tests install a scripted probe.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

namespace vd::platform {

struct GpuMemory {
  double used = 0;   // bytes in use
  double limit = 0;  // bytes the graphics side may take
};

class MachineProbe {
 public:
  virtual ~MachineProbe() = default;
  virtual bool runs(const std::filesystem::path& program) = 0;
  virtual std::optional<GpuMemory> gpu() = 0;

  // The installed probe (the Linux one until a test installs another; null puts it back).
  static std::shared_ptr<MachineProbe> current();
  static void install(std::shared_ptr<MachineProbe> probe);
};

class LinuxMachineProbe final : public MachineProbe {
 public:
  bool runs(const std::filesystem::path& program) override;
  std::optional<GpuMemory> gpu() override { return drmMemory("/sys/class/drm"); }

  // Whether a file that begins with `head` runs on a machine whose own programs begin with
  // `self`: a script, or an ELF file of the same class, byte order and machine.
  static bool sameMachine(std::string_view head, std::string_view self);
  // Video memory of the first card under `drm` (a /sys/class/drm folder) that reports both
  // its use and its size.
  static std::optional<GpuMemory> drmMemory(const std::filesystem::path& drm);
};

}  // namespace vd::platform
