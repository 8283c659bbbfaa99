#include "document/AppDelegate.h"

#include "common/MainQueue.h"
#include "document/Log.h"
#include "document/Settings.h"
#include "platform/ui/UIHost.h"

namespace vd::files {

AppDelegate::AppDelegate() : started_(Clock::current().now()) {}

void AppDelegate::applicationDidFinishLaunching() {
  const Settings& s = settings();
  using platform::ActivationPolicy;
  // No document window is open this early, so the standard edition stays out of the Dock.
  platform::UIHost::current()->setActivationPolicy(s.noWindow() ? ActivationPolicy::prohibited
                                                   : s.KORVEL   ? ActivationPolicy::regular
                                                                : ActivationPolicy::accessory);
  if (auto error = server_.start()) {
    log("Could not start: " + *error);
    terminateApplication();
  }
}

void terminateApplication() {
  MainQueue::async([] { MainQueue::quit(); });
}

}  // namespace vd::files
