/*
 * Puts panels, alerts and sheets on screen and keeps open_ raised for as long as each is up,
 * calling touch() when it ends. present() also brings the program forward for its body and can
 * then return the focus to the program that had it.
 */
#include "common/MainQueue.h"
#include "document/base/Edition.h"
#include "document/base/Settings.h"
#include "document/dialogs/Dialogs.h"
#include "platform/Services.h"
#include "platform/ui/UIHost.h"

namespace vd::files {

namespace {

constexpr const char* kPowerPoint = "com.microsoft.Powerpoint";

// Every alert of the program is titled with its name.
platform::AlertRequest titled(platform::AlertRequest request) {
  request.title = edition().name;
  return request;
}

}  // namespace

void Dialogs::present(bool giveBack, Task body) {
  MainQueue::async([this, giveBack, body = std::move(body)] {
    auto workspace = platform::services().workspace;
    // Read before activateSelf(), since afterwards the frontmost program would be this one.
    auto noted = workspace->frontmostApplication();
    ++open_;
    platform::UIHost::current()->activateSelf();
    body();
    --open_;
    touch();
    if (!giveBack) return;
    const Settings& s = settings();
    // An empty identifier stands for none, so two missing ones count as equal.
    if ((noted ? noted->bundleID : std::string()) == s.bundleID) return;  // the focus was here already
    auto firstRunning = [&workspace](const std::string& bundleID) -> std::optional<platform::RunningApp> {
      for (auto& app : workspace->runningApplications())
        if (app.bundleID == bundleID) return app;
      return std::nullopt;
    };
    // The noted program comes first, then a running MAIN_APP, then PowerPoint; with none of them
    // the focus stays here.
    auto target = noted;
    if (!target) target = firstRunning(s.MAIN_APP);
    if (!target) target = firstRunning(kPowerPoint);
    if (!target) return;
    workspace->yieldActivation(*target);
    workspace->activate(*target);
  });
}

platform::AlertAnswer Dialogs::runAlert(const platform::AlertRequest& request) {
  Dialogs& dialogs = shared();
  ++dialogs.open_;
  auto answer = platform::UIHost::current()->runAlert(titled(request));
  --dialogs.open_;
  dialogs.touch();
  return answer;
}

void Dialogs::beginSheet(platform::WebWindow& window, const platform::AlertRequest& request,
                         std::function<void(platform::AlertAnswer)> answered) {
  Dialogs& dialogs = shared();
  ++dialogs.open_;
  // beginSheet() takes a callback for the answer, so the count is lowered there and not after the
  // call. The captured reference stays valid because shared() never destroys its object.
  platform::UIHost::current()->beginSheet(window, titled(request), [&dialogs, answered = std::move(answered)](auto answer) {
    --dialogs.open_;
    dialogs.touch();
    if (answered) answered(answer);
  });
}

}  // namespace vd::files
