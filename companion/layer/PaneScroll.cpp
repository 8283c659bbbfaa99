// Moving PowerPoint's editing pane through its scroll bars.
#include "companion/layer/PaneReader.h"

#include <algorithm>
#include <cmath>

namespace vd::companion {

namespace ax = platform::ax;
using platform::AXElementRef;

bool PaneReader::scroll(Point contentTo, std::optional<Size> doc) {
  const std::optional<PaneState> state = current();
  if (!state) return false;
  const Size assumed = doc.value_or(state->content.size());
  bool wrote = false;
  for (const AXElementRef& bar : bars_) wrote |= scrollBar(*bar, *state, contentTo, assumed);
  return wrote;
}

// One bar, in up to three passes: PowerPoint's real scroll range may differ from content minus
// pane, so after a pass that missed, the range it showed is used for the next. True when a value
// was written.
bool PaneReader::scrollBar(const platform::AXElement& bar, const PaneState& state, Point contentTo,
                           Size assumed) {
  const std::optional<Rect> barFrame = frame(bar);
  if (!barFrame) return false;
  const bool horizontal = barFrame->width > barFrame->height;
  const double start = horizontal ? state.pane.minX() : state.pane.minY();
  const double length = horizontal ? state.pane.width : state.pane.height;
  const double contentLength = horizontal ? assumed.width : assumed.height;
  const double wanted = horizontal ? contentTo.x : contentTo.y;

  double range = contentLength - length;
  if (range <= 0.5) return false;
  const double offset = start - wanted;  // how far the content must be scrolled
  bool wrote = false;
  for (int pass = 0; pass < 3; ++pass) {
    double value = offset / range;
    if (value <= 0) value = 0;
    value = std::min(value, 1.0);
    if (!ax_->setAttribute(bar, ax::value, value)) break;
    wrote = true;
    Clock::current().sleepFor(secs(0.025));
    if (pass == 2 || value <= 0.001 || value >= 0.999) break;  // last pass, or at an end
    const std::optional<PaneState> now = current();
    if (!now) break;
    const double reached = start - (horizontal ? now->content.minX() : now->content.minY());
    if (std::abs(reached - offset) < 0.75 || reached <= 0.5) break;
    range = reached / value;
  }
  return wrote;
}

void PaneReader::restore(const PaneState& saved) {
  const std::optional<PaneState> now = current();
  if (!now || now->pane != saved.pane) return;
  const Rect& was = saved.content;
  const Rect& is = now->content;
  const bool sameSize = std::abs(is.width - was.width) < 1 && std::abs(is.height - was.height) < 1;
  const bool moved = std::abs(is.x - was.x) > 0.5 || std::abs(is.y - was.y) > 0.5;
  if (sameSize && moved) scroll(was.origin(), was.size());
}

void PaneReader::refresh() {
  for (const AXElementRef& bar : bars_) {
    const std::optional<double> read = number(*bar, ax::value);
    if (!read) continue;
    const double v = *read;
    ax_->setAttribute(*bar, ax::value, v < 0.5 ? v + 0.00001 : v - 0.00001);
    ax_->setAttribute(*bar, ax::value, v);
  }
  if (!bars_.empty()) Clock::current().sleepFor(secs(0.030));
}

}  // namespace vd::companion
