// The add-in's measurements of the slide: one Qiv_Where call at a time off the main thread, and
// taking what it measured into the layer's geometry, with the slide and zoom notes for the page.
//
// A measurement carries the opening it was started for: one that comes back for an earlier
// opening is dropped whole, and leaves `measuring` to the measurement of the current one.
#include "common/Queues.h"
#include "companion/layer/Overlay.h"
#include "companion/layer/PaneReader.h"
#include "companion/Log.h"
#include "companion/powerpoint/PPT.h"

#include <cmath>

namespace vd::companion {

void Overlay::remeasure() {
  auto self = weak_from_this().lock();
  if (measuring || !panel || !self) return;
  measuring = true;
  // The bridge refuses macro calls on the main thread, and PowerPoint may take up to 5 s. The
  // layer is held until the answer was handled.
  globalQueue(QoS::userInitiated).async([self = std::move(self), forOpening = opening] {
    std::string reply = PPT::run(Macros::Where);
    MainQueue::async([self, reply = std::move(reply), forOpening] {
      if (self->opening != forOpening) return;
      self->measuring = false;
      // Errors, time-outs and texts that are no geometry are dropped: the next trigger asks again.
      if (!self->panel || !reply.starts_with("OK|")) return;
      if (auto m = Geom::from(std::string_view(reply).substr(3))) self->measured(*m);
    });
  });
}

void Overlay::measured(const Geom& m) {
  lastMeasure = Clock::current().now();
  if (!geom || !(m.slideW > 0)) return;
  const Geom old = *geom;
  if (host && !(std::fabs(m.scale() / old.scale() - 1) <= 0.002)) {
    // PowerPoint renews its tree only when the pane scrolls: nudge it so the next reads see the zoom.
    PaneReader& reader = seams_.paneReader();
    reader.queue().async([&reader] { reader.refresh(); });
  }

  Geom g = old;
  g.slideW = m.slideW;
  g.slideH = m.slideH;
  g.zoom = m.zoom;
  g.split = m.split;
  if (m.fit) g.fit = m.fit;
  if (m.window) g.window = m.window;
  if (m.slideID != 0) g.slideID = m.slideID;
  if (host && pane) {
    // The add-in's zoom, centred in the last pane read.
    g = g.lined(*pane, m.scale());
  } else {
    g.rect = m.rect;
    g.note = m.note;
  }
  geom = g;

  const bool other = layerSlide != 0 && g.slideID != 0 && g.slideID != layerSlide;
  if (other != otherSlide) {
    otherSlide = other;
    tell({{"op", "slide"}, {"other", other}});
    log(other ? "PowerPoint shows another slide now - Place puts the drawing back on its own slide."
              : "Back on the drawing's slide.");
  }

  if (!host) {
    const bool notFitted = m.fit == false;
    if (notFitted != zoomNoted) {
      zoomNoted = notFitted;
      if (notFitted)
        tell({{"op", "note"},
              {"text", "PowerPoint's zoom changed: without Accessibility the layer cannot follow a scrolled slide. "
                       "Press ⌘0 on the layer to fit."}});
    }
  }
  push();
}

}  // namespace vd::companion
