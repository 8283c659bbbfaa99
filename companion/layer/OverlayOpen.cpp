// Opening the layer: the screen it covers, its panel and page, and the watchers it installs.
#include "common/Numbers.h"
#include "common/Text.h"
#include "common/Url.h"
#include "common/Uuid.h"
#include "companion/layer/Overlay.h"
#include "companion/layer/OverlayQuery.h"
#include "companion/Log.h"
#include "companion/powerpoint/AXAccess.h"
#include "companion/powerpoint/PPT.h"
#include "companion/Settings.h"
#include "companion/UserDefaults.h"
#include "platform/Services.h"

#include <chrono>

namespace vd::companion {

namespace {

// As the system tests a point against a frame: left and bottom edges inside, right and top out.
bool holds(const Rect& frame, Point p) {
  return p.x >= frame.minX() && p.x < frame.maxX() && p.y >= frame.minY() && p.y < frame.maxY();
}

// The stored nudge, when both values are numbers and not both 0.
std::optional<Point> storedNudge() {
  auto stored = userDefaults().get("nudge");
  if (!stored) return std::nullopt;
  auto x = jsonNumber(*stored, "x");
  auto y = jsonNumber(*stored, "y");
  if (!x || !y || (*x == 0 && *y == 0)) return std::nullopt;
  return Point{*x, *y};
}

}  // namespace

void Overlay::open(const Geom& given, const std::optional<PaneState>& givenPane, bool edit, const std::string& replace,
                   const std::string& tool, bool fitted) {
  teardown();
  const auto screens = platform::services().screens;
  const auto list = screens->list();
  if (list.empty()) {
    log("No screen to draw on.");
    return;
  }

  const Geom g = givenPane ? given.lined(*givenPane) : given;
  host = givenPane.has_value();
  pane = givenPane;

  const double H0 = list.front().frame.maxY();
  const Rect anchor = givenPane ? givenPane->visible() : g.window.value_or(g.rect);
  const Point at{anchor.midX(), H0 - anchor.midY()};
  std::optional<platform::Screen> screen;
  for (const auto& s : list) {
    if (holds(s.frame, at)) {
      screen = s;
      break;
    }
  }
  if (!screen) screen = screens->main();
  if (!screen) screen = list.front();
  const Rect frame = screen->frame;
  origin = Point{frame.x, H0 - frame.maxY()};

  auto newPanel = seams_.makePanel({.kind = platform::WebWindowOptions::Kind::floating,
                                    .title = "Velk Dravo drawing layer",
                                    .size = frame.size()});
  newPanel->setFrame(frame);
  platform::WebView* view = &newPanel->webView();
  std::weak_ptr<Overlay> weak = weak_from_this();
  view->setEvents({
      .processTerminated = [weak, view] {
        if (auto self = weak.lock()) self->processTerminated(view);
      },
      .loadFailed = [weak, view](const std::string&, const std::string& error) {
        if (auto self = weak.lock()) self->failed(view, error);
      },
      .decidePolicy = [weak, view](const platform::Navigation& navigation) {
        auto self = weak.lock();
        return self ? self->decidePolicy(view, navigation) : platform::NavigationPolicy::ignore;
      },
  });
  view->addScriptMessageHandler("dravo", [weak, view](const Json& body) {
    if (auto self = weak.lock()) self->message(view, body);
  });

  sid = lowerASCII(newUUID().substr(0, 8));
  const bool ax = AXAccess::trusted();
  OverlayQuery query{
      .geom = g,
      .origin = origin,
      .paneRect = givenPane ? std::optional<Rect>(givenPane->visible()) : g.paneGuess(),
      .nudge = host ? std::nullopt : storedNudge(),
      .edit = edit,
      .replace = replace,
      .tool = tool,
      .host = host,
      .ax = ax,
      .fitted = fitted,
      .sid = sid,
      .seconds = std::chrono::duration_cast<std::chrono::seconds>(Clock::current().wallNow().time_since_epoch()).count(),
  };
  const std::string address =
      "http://127.0.0.1:" + formatInt(settings().PORT) + "/overlay.html?" + query.text();
  if (!parseUrl(address)) {
    log("Could not build the drawing layer's address.");
    newPanel->close();
    return;
  }

  ++opening;
  panel = std::move(newPanel);
  panelSet = true;
  web = view;
  geom = g;
  layerSlide = g.slideID;
  otherSlide = ready = gotRegions = captureAll = suspended = axBusy = measuring = false;
  regions.clear();
  reloads = 0;
  sentGeom.clear();
  lostSince.reset();
  zoomNoted = false;
  lastWin = PPT::windowBounds();
  lastWinCheck = Clock::current().now();

  if (!panel->showsThrough() && !opaqueNoted_) {
    opaqueNoted_ = true;
    log("The drawing layer cannot be transparent on this display (no compositing manager runs): only the "
        "page's own regions are shown.");
  }
  applyRegions();
  web->load(address, 60);
  watch();
  remeasureAt = Clock::current().now() + secs(0.35);
  if (frontOK()) panel->makeKey();
  std::string suffix;
  if (!host) suffix = AXAccess::trusted() ? "; PowerPoint's editor not found" : "; no Accessibility";
  log("Drawing layer open over the slide (" + g.note + suffix + ").");
}

void Overlay::watch() {
  std::weak_ptr<Overlay> weak = weak_from_this();
  observers.push_back(seams_.events->observeActivations([weak] {
    if (auto self = weak.lock()) self->frontChanged();
  }));
  observers.push_back(seams_.events->observeTerminations([weak](const std::string& bundleID) {
    if (auto self = weak.lock()) self->applicationTerminated(bundleID);
  }));
  poll = MainQueue::every(secs(kTickSeconds), [weak] {
    if (auto self = weak.lock()) self->tick();
  });
  armWatchdog();
  panel->setKeyHandler([weak](const platform::KeyPress& key) {
    auto self = weak.lock();
    return self && self->keyDown(key);
  });
  keyMonitor = true;
  mouseMonitor = seams_.events->monitorMouse([weak] {
    if (auto self = weak.lock()) self->mouseActed();
  });
}

}  // namespace vd::companion
