// The host for runs without a window system: no panel or window is shown. Every panel is
// recorded and answered from a script (a chosen file, or a cancel); an unscripted panel counts
// as cancelled. Activations and the activation policy are recorded. Tests script it directly.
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
  std::optional<RunningApp> frontmostApp() override;
  std::optional<RunningApp> firstRunningApp(const std::string& bundleID) override;
  void activateSelf() override;
  void activate(const RunningApp& app) override;

  // Script: the answer of the next panel, open or save; nothing answers as a cancel.
  void answerNextPanel(std::optional<std::filesystem::path> choice);
  void setFrontmostApp(std::optional<RunningApp> app);
  void addRunningApp(RunningApp app);

  // Records.
  std::vector<OpenPanelRequest> openPanels() const;
  std::vector<SavePanelRequest> savePanels() const;
  // "self" for this program, else the bundle identifier handed the focus ("" when it has none).
  std::vector<std::string> activations() const;
  std::optional<ActivationPolicy> activationPolicy() const;

 private:
  std::optional<std::filesystem::path> nextAnswer();

  mutable std::mutex mutex_;
  std::deque<std::optional<std::filesystem::path>> answers_;
  std::optional<RunningApp> frontmost_;
  std::vector<RunningApp> running_;
  std::vector<OpenPanelRequest> openPanels_;
  std::vector<SavePanelRequest> savePanels_;
  std::vector<std::string> activations_;
  std::optional<ActivationPolicy> policy_;
};

}  // namespace vd::platform
