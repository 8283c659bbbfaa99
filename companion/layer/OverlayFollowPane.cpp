// Following PowerPoint's editing pane through Accessibility: reading it on the reader's queue,
// lining the slide up in what was read, moving to the pane's screen, and switching between the
// pane and the add-in as the Accessibility permission comes and goes.
//
// A read carries the opening it was started for: one that comes back for an earlier opening is
// dropped whole, and leaves `axBusy` to the read of the current one.
#include "companion/layer/Overlay.h"
#include "companion/layer/PaneReader.h"
#include "companion/Log.h"
#include "companion/powerpoint/AXAccess.h"
#include "platform/Services.h"

#include <cmath>
#include <utility>

namespace vd::companion {

namespace {

// As the system tests a point against a frame: left and bottom edges inside, right and top out.
bool holds(const Rect& frame, Point p) {
  return p.x >= frame.minX() && p.x < frame.maxX() && p.y >= frame.minY() && p.y < frame.maxY();
}

// Whether `s` is a usable scale that differs from `shown` by more than 0.2 %.
bool rescaled(double s, double shown) {
  return std::isfinite(s) && s > 0 && !(std::fabs(s / shown - 1) <= 0.002);
}

bool finite(const Rect& r) {
  return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}

// Accessibility hands over whatever numbers PowerPoint reports; one read with a non-finite
// rectangle would leave the slide's scale non-finite for every read after it.
bool finite(const PaneState& state) {
  for (const Rect& bar : state.bars)
    if (!finite(bar)) return false;
  return finite(state.pane) && finite(state.content) && finite(state.window);
}

}  // namespace

void Overlay::follow() {
  if (axBusy || !geom) return;
  axBusy = true;
  const std::optional<Rect> near = pane ? std::optional(pane->window) : geom->window;
  PaneReader& reader = seams_.paneReader();
  reader.queue().async([weak = weak_from_this(), &reader, near, forOpening = opening] {
    std::optional<PaneState> state = reader.read(near);
    MainQueue::async([weak, state = std::move(state), forOpening] {
      auto self = weak.lock();
      if (!self || self->opening != forOpening) return;
      self->axBusy = false;
      if (!self->panel) return;
      if (state) {
        self->lostSince.reset();
        self->update(*state);
      } else {
        self->lost();
      }
    });
  });
}

void Overlay::update(const PaneState& state) {
  if (!geom || !panel || !finite(state)) return;
  const auto now = Clock::current().now();
  Geom g = *geom;
  const std::optional<PaneState> old = std::exchange(pane, state);
  if (old) {
    // A changed description of the editor (another slide, another view) asks the add-in at once.
    if (old->label != state.label && !state.label.empty()) remeasureAt = now;
    if (old->pane.size() != state.pane.size() || old->content.size() != state.content.size()) {
      // A zoom or a resized window: the canvas tells the new scale before the add-in does.
      if (auto s = state.scaleFromContent(g.slideW, g.slideH); s && rescaled(*s, g.scale())) g = g.lined(state, *s);
      remeasureAt = now + secs(0.2);
    }
  }
  geom = g.lined(state);

  const auto screens = platform::services().screens->list();
  if (!screens.empty()) {
    const double H0 = screens.front().frame.maxY();
    const Rect v = state.visible();
    const Point p{v.midX(), H0 - v.midY()};
    if (!holds(panel->frame(), p)) {
      for (const auto& screen : screens) {
        if (!holds(screen.frame, p)) continue;
        panel->setFrame(screen.frame);
        origin = Point{screen.frame.x, H0 - screen.frame.maxY()};
        sentGeom.clear();
        break;
      }
    }
  }
  push();
}

void Overlay::lost() {
  if (!lostSince) lostSince = Clock::current().now();
  // While Accessibility is allowed the pane is only out of sight: keep the last geometry and
  // read again on the next tick.
  if (AXAccess::trusted()) return;
  host = false;
  pane.reset();
  log("Accessibility is no longer allowed - the layer is measured by the add-in from now on.");
  tell({{"op", "host"}, {"on", false}});
  remeasureAt = Clock::current().now();
}

void Overlay::upgrade() {
  const auto now = Clock::current().now();
  if (axBusy || now - lastTrustCheck <= secs(2)) return;
  lastTrustCheck = now;
  if (!AXAccess::trusted() || !geom) return;
  axBusy = true;
  PaneReader& reader = seams_.paneReader();
  reader.queue().async([weak = weak_from_this(), &reader, near = geom->window, forOpening = opening] {
    std::optional<PaneState> found = reader.read(near);
    MainQueue::async([weak, found = std::move(found), forOpening] {
      auto self = weak.lock();
      if (!self || self->opening != forOpening) return;
      self->axBusy = false;
      if (!self->panel || self->host || !found || !self->geom) return;
      self->host = true;
      self->pane = found;
      self->geom = self->geom->lined(*found);
      log("Accessibility allowed - the layer follows PowerPoint's view now.");
      self->tell({{"op", "host"}, {"on", true}});
      self->tell({{"op", "note"},
                  {"text", "Accessibility is on: the layer now follows PowerPoint's zoom and scrolling, and zooms "
                           "with it."}});
      self->sentGeom.clear();
      self->push();
    });
  });
}

}  // namespace vd::companion
