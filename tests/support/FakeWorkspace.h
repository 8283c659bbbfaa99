// A scripted workspace: the running applications and on-screen windows a test sets, and a
// record of every activation. withPowerPoint() makes PowerPoint run (pid 4242).
#pragma once

#include "platform/Workspace.h"

#include <mutex>
#include <string>
#include <vector>

namespace vd::test {

class FakeWorkspace final : public platform::Workspace {
 public:
  static constexpr int32_t kPowerPointPID = 4242;

  FakeWorkspace& withPowerPoint();
  void setApps(std::vector<platform::RunningApp> apps);
  void setWindows(std::vector<platform::WindowEntry> windows);
  void setFrontmost(std::optional<platform::RunningApp> app);

  // "yield:<bundle id>" and "activate:<bundle id>" in the order they happened.
  std::vector<std::string> activations() const;

  std::vector<platform::RunningApp> runningApplications() override;
  std::optional<platform::RunningApp> frontmostApplication() override;
  void activate(const platform::RunningApp& app) override;
  void yieldActivation(const platform::RunningApp& app) override;
  std::vector<platform::WindowEntry> onScreenWindows() override;

 private:
  mutable std::mutex mutex_;
  std::vector<platform::RunningApp> apps_;
  std::vector<platform::WindowEntry> windows_;
  std::optional<platform::RunningApp> frontmost_;
  std::vector<std::string> activations_;
};

}  // namespace vd::test
