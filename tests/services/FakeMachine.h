// A machine whose processor and graphics memory the test sets.
#pragma once

#include "platform/MachineProbe.h"

#include <atomic>
#include <mutex>

namespace vd::files::test {

class FakeMachine final : public platform::MachineProbe {
 public:
  bool arm64() override { return arm; }
  std::optional<platform::GpuMemory> gpu() override {
    std::lock_guard guard(mutex);
    return memory;
  }
  void setGpu(std::optional<platform::GpuMemory> m) {
    std::lock_guard guard(mutex);
    memory = m;
  }
  std::atomic<bool> arm{true};

 private:
  std::mutex mutex;
  std::optional<platform::GpuMemory> memory;
};

}  // namespace vd::files::test
