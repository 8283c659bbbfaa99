#include "platform/ui/HeadlessUI.h"

namespace vd::platform {

std::optional<std::filesystem::path> HeadlessUI::nextAnswer() {
  if (answers_.empty()) return std::nullopt;
  auto answer = std::move(answers_.front());
  answers_.pop_front();
  return answer;
}

std::optional<std::filesystem::path> HeadlessUI::runOpenPanel(const OpenPanelRequest& request) {
  std::lock_guard lock(mutex_);
  openPanels_.push_back(request);
  return nextAnswer();
}

std::optional<std::filesystem::path> HeadlessUI::runSavePanel(const SavePanelRequest& request) {
  std::lock_guard lock(mutex_);
  savePanels_.push_back(request);
  return nextAnswer();
}

void HeadlessUI::setActivationPolicy(ActivationPolicy policy) {
  std::lock_guard lock(mutex_);
  policy_ = policy;
}

std::optional<RunningApp> HeadlessUI::frontmostApp() {
  std::lock_guard lock(mutex_);
  return frontmost_;
}

std::optional<RunningApp> HeadlessUI::firstRunningApp(const std::string& bundleID) {
  std::lock_guard lock(mutex_);
  for (const auto& app : running_)
    if (app.bundleID == bundleID) return app;
  return std::nullopt;
}

void HeadlessUI::activateSelf() {
  std::lock_guard lock(mutex_);
  activations_.push_back("self");
}

void HeadlessUI::activate(const RunningApp& app) {
  std::lock_guard lock(mutex_);
  activations_.push_back(app.bundleID.value_or(""));
}

void HeadlessUI::answerNextPanel(std::optional<std::filesystem::path> choice) {
  std::lock_guard lock(mutex_);
  answers_.push_back(std::move(choice));
}

void HeadlessUI::setFrontmostApp(std::optional<RunningApp> app) {
  std::lock_guard lock(mutex_);
  frontmost_ = std::move(app);
}

void HeadlessUI::addRunningApp(RunningApp app) {
  std::lock_guard lock(mutex_);
  running_.push_back(std::move(app));
}

std::vector<OpenPanelRequest> HeadlessUI::openPanels() const {
  std::lock_guard lock(mutex_);
  return openPanels_;
}

std::vector<SavePanelRequest> HeadlessUI::savePanels() const {
  std::lock_guard lock(mutex_);
  return savePanels_;
}

std::vector<std::string> HeadlessUI::activations() const {
  std::lock_guard lock(mutex_);
  return activations_;
}

std::optional<ActivationPolicy> HeadlessUI::activationPolicy() const {
  std::lock_guard lock(mutex_);
  return policy_;
}

}  // namespace vd::platform
