// Following PowerPoint's view while the layer is open: the tick that drives it, PowerPoint's
// window and the user's mouse in add-in mode, and hiding while another application is in front.
// Reading the pane is OverlayFollowPane.cpp, the add-in's measurements OverlayFollowMeasure.cpp.
#include "common/Text.h"
#include "companion/layer/Overlay.h"
#include "companion/powerpoint/PPT.h"
#include "platform/Services.h"

namespace vd::companion {

void Overlay::tick() {
  if (!panel) return;
  // Clicks pass through by the panel's input shape, which follows the page's regions as they
  // change (applyRegions), so the tick has no mouse test to make.
  if (suspended || !panel->isVisible()) return;
  const auto now = Clock::current().now();
  if (host) {
    follow();
    if (!remeasureAt && now - lastMeasure > secs(1)) remeasureAt = now;
  } else {
    watchWindow();
    upgrade();
  }
  // follow() and upgrade() only start reads, so the layer is still open here.
  if (remeasureAt && now >= *remeasureAt) {
    remeasureAt.reset();
    remeasure();
  }
}

void Overlay::watchWindow() {
  const auto now = Clock::current().now();
  if (lastWinCheck && now - *lastWinCheck <= secs(0.5)) return;
  lastWinCheck = now;
  const std::optional<Rect> w = PPT::windowBounds();
  if (w == lastWin) return;
  lastWin = w;
  remeasureAt = now + secs(0.3);
}

void Overlay::frontChanged() {
  if (!panel) return;
  if (frontOK()) {
    if (!suspended && !panel->isVisible()) {
      panel->present();  // a floating panel shows without taking the focus
      remeasureAt = Clock::current().now() + secs(0.2);
    }
  } else if (panel->isVisible()) {
    // Hidden until PowerPoint or the companion is in front again.
    panel->orderOut();
  }
}

void Overlay::mouseActed() {
  if (host || !panel) return;
  const auto front = platform::services().workspace->frontmostApplication();
  if (!front || lowerASCII(front->bundleID) != lowerASCII(PPT::bundleID)) return;
  remeasureAt = Clock::current().now() + secs(0.3);
}

}  // namespace vd::companion
