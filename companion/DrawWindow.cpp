#include "companion/DrawWindow.h"

#include "common/Clock.h"
#include "common/MainQueue.h"
#include "common/Numbers.h"
#include "companion/Log.h"
#include "companion/powerpoint/PPT.h"
#include "companion/Settings.h"
#include "companion/StatusWindow.h"
#include "companion/UserDefaults.h"
#include "companion/WindowPlacement.h"
#include "platform/Services.h"
#include "platform/ui/UIHost.h"

#include <chrono>

namespace vd::companion {

namespace {

constexpr const char* kDrawingAutosave = "VelkDravoDrawing";
constexpr double kLoadTimeout = 60;

}  // namespace

DrawWindow& DrawWindow::shared() {
  static auto* window = new DrawWindow(false);
  return *window;
}

DrawWindow& DrawWindow::side() {
  static auto* window = new DrawWindow(true);
  return *window;
}

std::string DrawWindow::pageURL(long long unixSeconds) const {
  return "http://127.0.0.1:" + formatInt(settings().PORT) + "/pane.html?" + (isSide ? "" : "win=1&") +
         "v=" + formatInt(unixSeconds);
}

void DrawWindow::show() {
  if (win_) {
    activateApp();
    win_->present();
    return;
  }
  platform::WebWindowOptions options;
  options.title = isSide ? "Velk Dravo - Side Panel" : "Velk Dravo - Drawing";
  options.size = {1100, 740};
  options.minSize = isSide ? Size{320, 400} : Size{480, 400};
  auto window = platform::UIHost::current()->createWebWindow(options);
  window->setClosedHandler([this] { windowWillClose(); });
  window->webView().setEvents({[this] { webContentProcessDidTerminate(); }, {}, {}});
  place(*window);
  auto now = std::chrono::duration_cast<std::chrono::seconds>(Clock::current().wallNow().time_since_epoch());
  window->webView().load(pageURL(now.count()), kLoadTimeout);
  win_ = window;
  reloads_ = 0;
  activateApp();
  win_->present();
}

void DrawWindow::place(platform::WebWindow& window) {
  if (isSide) {
    auto screens = platform::services().screens;
    if (auto frame = sidePanelFrame(PPT::windowBounds(), screens->list(), screens->main())) window.setFrame(*frame);
    return;
  }
  if (!window.autosaveFrame(kDrawingAutosave, userDefaults())) window.center();
}

void DrawWindow::windowWillClose() {
  if (!win_) return;
  auto closing = std::move(win_);
  win_.reset();
  closing->webView().setEvents({});
  closing->webView().stopLoading();
  MainQueue::after(secs(1.0), [] {
    if (afterClose) afterClose();
  });
}

void DrawWindow::webContentProcessDidTerminate() {
  if (!win_) return;
  // A page whose process dies on every load would otherwise be reloaded for ever.
  if (reloads_ >= kMaxReloads) {
    if (reloads_ == kMaxReloads) log("The drawing window's page stopped again - it is not reloaded any more.");
    reloads_ = kMaxReloads + 1;
    return;
  }
  ++reloads_;
  log("The drawing window's page stopped - reloading it.");
  win_->webView().reload();
}

}  // namespace vd::companion
