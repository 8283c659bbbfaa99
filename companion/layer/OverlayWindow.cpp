// The layer's life after opening: closing in all its ways, hiding around placing, coming to the
// front, the start watchdog, the page's navigations and crashes, and its keys.
#include "common/Numbers.h"
#include "common/Queues.h"
#include "common/Text.h"
#include "common/Url.h"
#include "companion/Idle.h"
#include "companion/layer/Overlay.h"
#include "companion/Log.h"
#include "companion/powerpoint/PPT.h"
#include "companion/Settings.h"

#include <algorithm>

namespace vd::companion {

namespace {

void runUnhide() { PPT::run(Macros::Unhide.name, {}, Overlay::kUnhideTimeout); }

}  // namespace

void Overlay::close(bool activate) {
  if (!panel) return;
  const bool wasFront = frontOK();
  teardown();
  log("Drawing layer closed.");
  if (activate && wasFront) PPT::activate();
  MainQueue::after(secs(1), [] { Idle::check(); });
}

void Overlay::closeLater(uint64_t forOpening, bool activate) {
  MainQueue::async([weak = weak_from_this(), forOpening, activate] {
    auto self = weak.lock();
    if (self && self->current(forOpening)) self->close(activate);
  });
}

void Overlay::giveUp(const std::string& why) {
  log(why);
  globalQueue(QoS::userInitiated).async(runUnhide);
  closeLater(opening, true);
}

void Overlay::cancel() {
  if (!panel || cancelling_ == opening) return;
  cancelling_ = opening;
  globalQueue(QoS::userInitiated).async([weak = weak_from_this(), forOpening = opening] {
    runUnhide();
    if (auto self = weak.lock()) self->closeLater(forOpening, true);
  });
}

void Overlay::suspend(bool hidden) {
  if (!panel) return;
  suspended = hidden;
  if (hidden) {
    panel->orderOut();
  } else if (frontOK()) {
    panel->present();
    remeasureAt = Clock::current().now();
  }
}

void Overlay::bringToFront() {
  if (!panel || suspended) return;
  if (frontOK()) panel->makeKey();
}

void Overlay::realign(const std::string& text) {
  std::optional<Geom> g = panel ? Geom::from(text) : std::nullopt;
  if (g) {
    measured(*g);
    remeasureAt = Clock::current().now() + secs(0.35);
  } else {
    remeasureAt = Clock::current().now();
  }
}

void Overlay::armWatchdog() {
  if (watchdog) MainQueue::cancel(*watchdog);
  watchdog = MainQueue::after(secs(kWatchdogSeconds), [weak = weak_from_this(), forOpening = opening] {
    auto self = weak.lock();
    if (!self) return;
    self->watchdog.reset();
    if (self->current(forOpening) && !self->ready) self->giveUp("The drawing layer did not start within 15 s - closed.");
  });
}

void Overlay::teardown() {
  if (watchdog) MainQueue::cancel(*watchdog);
  if (poll) MainQueue::cancel(*poll);
  watchdog.reset();
  poll.reset();
  for (auto token : observers) seams_.events->remove(token);
  observers.clear();
  if (panel && keyMonitor) panel->setKeyHandler(nullptr);
  keyMonitor = false;
  if (mouseMonitor) seams_.events->remove(*mouseMonitor);
  mouseMonitor.reset();
  if (web) {
    web->setEvents({});
    web->stopLoading();
  }
  if (panel) {
    panel->orderOut();
    panel->close();
  }
  panel.reset();
  panelSet = false;
  web = nullptr;
  ready = gotRegions = captureAll = suspended = false;
  regions.clear();
  geom.reset();
  pane.reset();
  host = false;
  remeasureAt.reset();
}

void Overlay::failed(const platform::WebView* view, const std::string& error) {
  // Cancelled loads never get here: the window host leaves out the page's own cancellations and
  // the loads this layer's navigation policy stopped.
  if (!web || view != web) return;
  giveUp("The drawing layer could not load: " + oneLine(error, kLogCut) + " - closed.");
}

platform::NavigationPolicy Overlay::decidePolicy(const platform::WebView* view,
                                                 const platform::Navigation& navigation) {
  using platform::NavigationPolicy;
  switch (navigation.kind) {
    case platform::Navigation::Kind::newWindow:
      return NavigationPolicy::ignore;  // the layer opens no windows
    case platform::Navigation::Kind::action: {
      auto url = parseUrl(navigation.url);
      if (!url) return NavigationPolicy::ignore;
      if (lowerASCII(url->scheme) == "about") return NavigationPolicy::allow;
      const bool own = url->host == "127.0.0.1" && url->port && parseUnsigned(*url->port) == settings().PORT;
      return own ? NavigationPolicy::allow : NavigationPolicy::ignore;
    }
    case platform::Navigation::Kind::response:
      if (!navigation.mainFrame || navigation.httpStatus <= 399) return NavigationPolicy::allow;
      if (web && view == web)
        giveUp("The drawing layer page did not load (HTTP " + formatInt(navigation.httpStatus) + ") - closed.");
      return NavigationPolicy::ignore;
  }
  return NavigationPolicy::ignore;
}

void Overlay::processTerminated(const platform::WebView* view) {
  if (!web || view != web) return;
  ++reloads;
  if (reloads > kMaxReloads) {
    giveUp("The drawing layer page keeps crashing - closed.");
    return;
  }
  log("The drawing layer page stopped - reloading it.");
  ready = gotRegions = false;
  applyRegions();
  armWatchdog();
  web->reload();
}

bool Overlay::keyDown(const platform::KeyPress& key) {
  if (!panel || !key.command || key.option || key.control) return false;
  if (key.characters != "w" && key.characters != ".") return false;
  cancel();
  return true;
}

void Overlay::applicationTerminated(const std::string& bundleID) {
  if (!panel || lowerASCII(bundleID) != lowerASCII(PPT::bundleID)) return;
  log("PowerPoint quit - drawing layer closed.");
  close(false);
}

void Overlay::applyRegions() {
  if (!panel) return;
  const bool all = !gotRegions || captureAll;
  // Shapes are whole pixels: a region's partly covered pixels still take its clicks.
  std::vector<Rect> pixels;
  pixels.reserve(regions.size());
  for (const auto& r : regions) pixels.push_back(r.roundedOut());
  panel->setInputShape(all ? std::nullopt : std::optional(pixels));
  // Where clear parts paint black, only the page's regions are drawn at all: nothing before the
  // page told them, the whole panel while it takes every click.
  if (!panel->showsThrough()) {
    if (!gotRegions) panel->setShape(std::vector<Rect>{});
    else panel->setShape(captureAll ? std::nullopt : std::optional(pixels));
  }
}

}  // namespace vd::companion
