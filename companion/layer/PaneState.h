// PowerPoint's slide editor as read through Accessibility: the editing pane (a scroll area), the
// canvas inside it (a layout area that moves as PowerPoint scrolls, with the slide in its
// centre), the pane's scroll bars and the window that holds them. All rectangles are in global
// top-left coordinates, like Geom's.
#pragma once

#include "common/Rect.h"

#include <optional>
#include <string>
#include <vector>

namespace vd::companion {

struct PaneState {
  Rect pane;               // the scroll area, scroll bars included
  Rect content;            // the whole scrollable canvas
  std::vector<Rect> bars;  // the scroll bars, in the scroll area's child order
  std::string label;       // the canvas's accessibility description; empty when it has none
  Rect window;             // the PowerPoint window that holds the pane

  // The pane without the scroll bars on its right and bottom halves.
  Rect visible() const;

  // A slide of that size and scale centred on the content.
  Rect slideRect(double slideW, double slideH, double scale) const;

  // The zoom implied by the canvas, which PowerPoint makes 36 points larger than the slide;
  // nothing when the content is no larger than the pane.
  std::optional<double> scaleFromContent(double slideW, double slideH) const;
};

}  // namespace vd::companion
