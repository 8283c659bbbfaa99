#include "tests/support/FakeWorkspace.h"

namespace vd::test {

FakeWorkspace& FakeWorkspace::withPowerPoint() {
  std::lock_guard lock(mutex_);
  apps_.push_back({"com.microsoft.Powerpoint", kPowerPointPID});
  return *this;
}

void FakeWorkspace::setApps(std::vector<platform::RunningApp> apps) {
  std::lock_guard lock(mutex_);
  apps_ = std::move(apps);
}

void FakeWorkspace::setWindows(std::vector<platform::WindowEntry> windows) {
  std::lock_guard lock(mutex_);
  windows_ = std::move(windows);
}

void FakeWorkspace::setFrontmost(std::optional<platform::RunningApp> app) {
  std::lock_guard lock(mutex_);
  frontmost_ = std::move(app);
}

std::optional<platform::RunningApp> FakeWorkspace::frontmostApplication() {
  std::lock_guard lock(mutex_);
  return frontmost_;
}

std::vector<std::string> FakeWorkspace::activations() const {
  std::lock_guard lock(mutex_);
  return activations_;
}

std::vector<platform::RunningApp> FakeWorkspace::runningApplications() {
  std::lock_guard lock(mutex_);
  return apps_;
}

void FakeWorkspace::activate(const platform::RunningApp& app) {
  std::lock_guard lock(mutex_);
  activations_.push_back("activate:" + app.bundleID);
}

void FakeWorkspace::yieldActivation(const platform::RunningApp& app) {
  std::lock_guard lock(mutex_);
  activations_.push_back("yield:" + app.bundleID);
}

std::vector<platform::WindowEntry> FakeWorkspace::onScreenWindows() {
  std::lock_guard lock(mutex_);
  return windows_;
}

}  // namespace vd::test
