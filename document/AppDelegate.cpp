/*
 * Brings the document program up and down: activation policy, menus and the window opener are set
 * before the server starts, and a server that fails to start ends the program.
 */
#include "document/AppDelegate.h"

#include "common/MainQueue.h"
#include "document/Dialogs.h"
#include "document/Log.h"
#include "document/Menus.h"
#include "document/Settings.h"
#include "document/services/Drawer.h"
#include "document/windows/DocWindows.h"
#include "platform/ui/UIHost.h"

namespace vd::files {

AppDelegate::AppDelegate() : started_(Clock::current().now()) {}

void AppDelegate::applicationDidFinishLaunching() {
  platform::UIHost::current()->setActivationPolicy(launchPolicy(settings()));
  installMenus({});
  Dialogs::shared().setWindowOpener([](const std::filesystem::path& file, Dialogs::WindowDone done) {
    DocWindows::shared().open(file, true, std::nullopt, std::move(done));
  });
  if (auto error = server_.start()) {
    log("Could not start: " + *error);
    terminateApplication();
    // Quitting is merely queued by now, so the return keeps the idle tick from being set up.
    return;
  }
  // The drawing engine keeps its model loaded between drawings; this tick lets it go once idle.
  MainQueue::every(secs(20), [] { Drawer::shared().idle(); });
}

platform::ActivationPolicy launchPolicy(const Settings& s) {
  using platform::ActivationPolicy;
  // Checked first, so running without a window wins over KORVEL.
  if (s.noWindow()) return ActivationPolicy::prohibited;
  return s.KORVEL ? ActivationPolicy::regular : ActivationPolicy::accessory;
}

void terminateApplication() {
  // Posted, so the caller finishes its work before the main queue quits.
  MainQueue::async([] { MainQueue::quit(); });
}

}  // namespace vd::files
