/*
 * Looks PowerPoint up among the running applications by bundle identifier, afresh for each
 * question, and activates the first match.
 */
#include "document/bridge/Front.h"

#include "common/Clock.h"
#include "common/MainQueue.h"
#include "platform/Services.h"

namespace vd::files::Front {

namespace {

std::optional<platform::RunningApp> find() {
  for (const auto& app : platform::services().workspace->runningApplications())
    if (app.bundleID == PPT) return app;
  return std::nullopt;
}

}  // namespace

bool running() { return find().has_value(); }

void powerPoint() {
  auto app = find();
  if (!app) return;
  auto workspace = platform::services().workspace;
  workspace->yieldActivation(*app);
  workspace->activate(*app);
  // The application is captured by value because the local is gone when the delayed task runs; the
  // workspace is fetched again for the same reason.
  MainQueue::after(secs(0.4), [app = *app] {
    auto ws = platform::services().workspace;
    auto front = ws->frontmostApplication();
    if (!front || front->bundleID != PPT) ws->activate(app);
  });
}

}  // namespace vd::files::Front
