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

void HeadlessUI::activateSelf() {
  std::lock_guard lock(mutex_);
  ++selfActivations_;
}

void HeadlessUI::answerNextPanel(std::optional<std::filesystem::path> choice) {
  std::lock_guard lock(mutex_);
  answers_.push_back(std::move(choice));
}

std::vector<OpenPanelRequest> HeadlessUI::openPanels() const {
  std::lock_guard lock(mutex_);
  return openPanels_;
}

std::vector<SavePanelRequest> HeadlessUI::savePanels() const {
  std::lock_guard lock(mutex_);
  return savePanels_;
}

int HeadlessUI::selfActivations() const {
  std::lock_guard lock(mutex_);
  return selfActivations_;
}

std::optional<ActivationPolicy> HeadlessUI::activationPolicy() const {
  std::lock_guard lock(mutex_);
  return policy_;
}

}  // namespace vd::platform
