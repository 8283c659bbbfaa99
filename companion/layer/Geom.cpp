// Lining the slide up with the editing pane, and guessing the pane when it cannot be read.
#include "companion/layer/Geom.h"

#include "companion/layer/PaneState.h"

#include <algorithm>

namespace vd::companion {

Geom Geom::lined(const PaneState& pane, std::optional<double> scaleWanted) const {
  Geom g = *this;
  g.rect = pane.slideRect(slideW, slideH, scaleWanted.value_or(scale()));
  g.note = tracked;
  g.live = true;
  return g;
}

std::optional<Rect> Geom::paneGuess(std::optional<Rect> pptWindow) const {
  const std::optional<Rect> known = window ? window : pptWindow;
  if (!known) return std::nullopt;
  const Rect& w = *known;
  // The bottom of the area above the window's status bar.
  const double bottomEdge = w.maxY() - 33;
  const double f = !(split > 10) ? 0.1 : std::min(split, 100.0) / 100;
  // The pane is taken to be symmetric about the slide's centre, never reaching left of the window.
  const double mirrored = 2 * rect.midX() - w.maxX();
  const double left = w.minX() > mirrored ? w.minX() : mirrored;
  // The slide is taken to be centred vertically in a pane covering the share f of the height
  // between the pane's top and the status bar.
  const double centred = (rect.midY() - f * bottomEdge / 2) / (1 - f / 2);
  const double top = w.minY() + 60 > centred ? w.minY() + 60 : centred;
  const double bottom = top + f * (bottomEdge - top);
  const Rect guess{left, top, w.maxX() - left, bottom - top};
  if (!(guess.width > rect.width / 2 && guess.height > rect.height / 2)) return std::nullopt;
  return guess;
}

}  // namespace vd::companion
