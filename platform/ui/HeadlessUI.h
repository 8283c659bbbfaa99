// The host for runs without a window system: no panel or window is shown. Every panel is
// recorded and answered from a script (a chosen file, or a cancel); an unscripted panel counts
// as cancelled. This program's activations and its activation policy are recorded. Tests script
// it directly.
// Safe to use from any thread.
#pragma once

#include "platform/ui/UIHost.h"

#include <deque>
#include <mutex>
#include <vector>

namespace vd::platform {

class HeadlessUI final : public UIHost {
 public:
  std::optional<std::filesystem::path> runOpenPanel(const OpenPanelRequest& request) override;
  std::optional<std::filesystem::path> runSavePanel(const SavePanelRequest& request) override;
  void setActivationPolicy(ActivationPolicy policy) override;
  void activateSelf() override;

  // Script: the answer of the next panel, open or save; nothing answers as a cancel.
  void answerNextPanel(std::optional<std::filesystem::path> choice);

  // Records.
  std::vector<OpenPanelRequest> openPanels() const;
  std::vector<SavePanelRequest> savePanels() const;
  int selfActivations() const;
  std::optional<ActivationPolicy> activationPolicy() const;

 private:
  std::optional<std::filesystem::path> nextAnswer();

  mutable std::mutex mutex_;
  std::deque<std::optional<std::filesystem::path>> answers_;
  std::vector<OpenPanelRequest> openPanels_;
  std::vector<SavePanelRequest> savePanels_;
  int selfActivations_ = 0;
  std::optional<ActivationPolicy> policy_;
};

}  // namespace vd::platform
