// A machine on which the test decides whether programs run, and its graphics memory.
#pragma once

#include "platform/MachineProbe.h"

#include <atomic>
#include <filesystem>
#include <mutex>

namespace vd::files::test {

class FakeMachine final : public platform::MachineProbe {
 public:
  // A program that is there runs unless the test says programs do not.
  bool runs(const std::filesystem::path& program) override {
    std::error_code ec;
    return runsPrograms && std::filesystem::is_regular_file(program, ec);
  }
  std::optional<platform::GpuMemory> gpu() override {
    std::lock_guard guard(mutex);
    return memory;
  }
  void setGpu(std::optional<platform::GpuMemory> m) {
    std::lock_guard guard(mutex);
    memory = m;
  }
  std::atomic<bool> runsPrograms{true};

 private:
  std::mutex mutex;
  std::optional<platform::GpuMemory> memory;
};

}  // namespace vd::files::test
