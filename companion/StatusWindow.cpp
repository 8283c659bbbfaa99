#include "companion/StatusWindow.h"

#include "companion/powerpoint/AXAccess.h"
#include "companion/Log.h"
#include "platform/Services.h"
#include "platform/ui/UIHost.h"

namespace vd::companion {

namespace {

constexpr const char* kAccessibilityOn = "Accessibility: on";

}  // namespace

StatusWindow::StatusWindow(std::function<void()> drawNow, std::function<void()> editNow)
    : drawNow_(std::move(drawNow)), editNow_(std::move(editNow)) {}

platform::StatusWindowSpec StatusWindow::spec(bool trusted, std::function<void()> drawNow,
                                              std::function<void()> editNow, std::function<void()> accessibility) {
  platform::StatusWindowSpec s;
  s.title = "Velk Dravo";
  s.size = {600, 480};
  s.minSize = {460, 380};
  s.text =
      "Velk Dravo works in the background: the Dravo buttons start it, and it closes itself when you are back in "
      "PowerPoint. This window is only for checking.\n"
      "C - Dravo tab > Draw on slide: draw straight on the slide.\n"
      "B - Home > Add-ins > Velk Dravo: the side panel.\n"
      "A - Dravo tab > point tools: work on a selected freeform.";
  s.buttons = {
      {"Draw on current slide", "", true, std::move(drawNow)},
      {"Edit selected shape", "", false, std::move(editNow)},
      {trusted ? kAccessibilityOn : "Accessibility: not available",
       "Lets the drawing layer follow PowerPoint's zoom and scrolling. This system gives no program access to "
       "PowerPoint's windows, so the layer sets PowerPoint to Fit while you draw.",
       false, std::move(accessibility)},
  };
  return s;
}

void StatusWindow::buildWindow() {
  window_ = platform::UIHost::current()->createStatusWindow(
      spec(AXAccess::trusted(), drawNow_, editNow_, [this] { accessibility(); }));
  AppState::shared().attach(window_->logView());
}

void StatusWindow::show() {
  if (!window_) buildWindow();
  activateApp();
  window_->present();
}

void StatusWindow::accessibility() {
  if (AXAccess::trusted()) {
    log("Accessibility is on: the drawing layer follows PowerPoint's zoom and scrolling.");
    if (window_) window_->setButtonTitle(2, kAccessibilityOn);
    return;
  }
  // Linux has no settings page for this permission: the system's prompt (none here) and the
  // log line are all there is; AXAccess::openSettings would hand a macOS address to the browser.
  platform::services().accessibilityTrust->checkWithPrompt();
  log("Accessibility is not available on this system: the drawing layer cannot follow PowerPoint's zoom and "
      "scrolling, so it sets PowerPoint to Fit while you draw.");
}

void activateApp() { platform::UIHost::current()->activateSelf(); }

}  // namespace vd::companion
