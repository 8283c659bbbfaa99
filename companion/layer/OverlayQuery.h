// The drawing page's address query: what the page needs to draw at the slide before the first
// geometry command reaches it. Pure: the layer gathers the values, this writes them out.
#pragma once

#include "common/Rect.h"
#include "companion/layer/Geom.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vd::companion {

struct OverlayQuery {
  Geom geom;                      // as the layer shows it (lined up in the pane when there is one)
  Point origin;                   // the layer screen's top-left corner, global top-left coordinates
  std::optional<Rect> paneRect;   // the editing pane (or its estimate), global top-left coordinates
  std::optional<Point> nudge;     // the stored nudge, only when it applies
  bool edit = false;
  std::string replace;
  std::string tool;
  bool host = false;
  bool ax = false;
  bool fitted = false;
  std::string sid;
  int64_t seconds = 0;  // whole seconds since 1970

  // "sw=…&sh=…&…&v=…": the keys in their fixed order, each value percent-encoded.
  std::string text() const;
};

// The zoom percent to one decimal: round(scale × 1000) ÷ 10, halves away from zero.
double zoomPercent(double scale);

}  // namespace vd::companion
