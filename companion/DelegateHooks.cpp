#include "companion/DelegateHooks.h"

#include "common/StartFailure.h"
#include "companion/DrawWindow.h"
#include "companion/Idle.h"
#include "companion/Log.h"
#include "companion/Settings.h"
#include "companion/server/Server.h"
#include "companion/layer/Overlay.h"
#include "platform/ui/UIHost.h"

namespace vd::companion {

namespace {

// Without a display the windows are only recorded; the log says why none appeared.
void noteWithoutDisplay(const std::string& what) {
  if (!platform::UIHost::current()->hasDisplay()) log(what + " was asked for; there is no display to show it on.");
}

}  // namespace

LinuxHooks::LinuxHooks(std::function<void()> end)
    : end_(std::move(end)),
      status_(
          [this] {
            if (drawNow_) drawNow_();
          },
          [this] {
            if (editNow_) editNow_();
          }) {
  DrawWindow::afterClose = [this] { idleCheck(); };
}

std::unique_ptr<Server> LinuxHooks::startServer(const std::filesystem::path& web) {
  Server::Timing timing;
  timing.stall = settings().idle.stall;
  return std::make_unique<Server>(web, timing, [end = end_](const std::string& sentence) {
    startFailed(sentence);
    if (end) end();
  });
}

void LinuxHooks::showStatus() {
  noteWithoutDisplay("The status window");
  status_.show();
}

void LinuxHooks::sessionButtons(std::function<void()> drawNow, std::function<void()> editNow) {
  drawNow_ = std::move(drawNow);
  editNow_ = std::move(editNow);
}

void LinuxHooks::showDrawWindow() {
  noteWithoutDisplay("The drawing window");
  DrawWindow::shared().show();
}

void LinuxHooks::showSidePanel() {
  noteWithoutDisplay("The side panel window");
  DrawWindow::side().show();
}

void LinuxHooks::idleCheck() { Idle::check(); }

bool LinuxHooks::layerOpen() { return Overlay::shared().isOpen(); }

// Without a display no window ever shows, and none can be closed by the user: a window that
// only exists on record must not keep the companion from quitting.
bool LinuxHooks::sideWindowOpen(bool panel) {
  return platform::UIHost::current()->hasDisplay() && (panel ? DrawWindow::side() : DrawWindow::shared()).hasWindow();
}

bool LinuxHooks::statusVisible() { return platform::UIHost::current()->hasDisplay() && status_.isVisible(); }

}  // namespace vd::companion
