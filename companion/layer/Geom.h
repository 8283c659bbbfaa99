// Where PowerPoint's current slide is on screen: the slide's size in points, its rectangle in
// global top-left coordinates (screen points, origin at the top-left corner of the first screen,
// y growing downward: the space of the window list and of Accessibility), PowerPoint's zoom and
// window, and a note for the user that says how far the position can be trusted.
//
// A Geom comes from the add-in's measurement text (Geom::from), from the editing pane read through
// Accessibility (Geom::lined), or from an earlier Geom merged with a new measurement by the layer.
#pragma once

#include "common/Rect.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vd::companion {

struct PaneState;

struct Geom {
  double slideW = 0;  // points; > 0 in a parsed value
  double slideH = 0;
  Rect rect;          // the slide on screen, in screen points
  std::string note;   // one of the four notes below
  double zoom = 0;    // PowerPoint's zoom in percent; 0 = not reported
  std::optional<bool> fit;
  int64_t slideID = 0;  // 0 = not reported
  std::optional<Rect> window;  // PowerPoint's window as the measurement reported it
  double split = 100;  // percent of the height below the tool area taken by the slide pane
  bool live = false;   // lined up with the pane read through Accessibility

  static constexpr std::string_view reported = "PowerPoint reported the slide position";
  static constexpr std::string_view converted = "PowerPoint answered in pixels; converted to points";
  static constexpr std::string_view estimated =
      "Position estimated - press Shift+I to show the slide and Option+arrows to line it up";
  static constexpr std::string_view tracked = "Lined up with PowerPoint's view (Accessibility)";

  // Screen points per slide point.
  double scale() const { return slideW > 0 ? rect.width / slideW : 1; }

  // Reads a geometry text: numbers separated by "," or "|" (slide width and height, the slide's
  // left, top, right and bottom on screen, then optionally zoom, window left, top, width and
  // height, slide id, fit flag and split). Pieces that are empty or not numbers are skipped.
  // The slide's corners may be in pixels: they are converted with the zoom, or with the screens'
  // backing scale factors (`screenScales`, as the screen list gives them) checked against
  // PowerPoint's window on screen right now (`pptWindow`). A rectangle that fits neither is
  // replaced by an estimate in the window. Nothing when the text is not a geometry.
  static std::optional<Geom> from(std::string_view text, std::span<const double> screenScales,
                                  std::optional<Rect> pptWindow);
  // The same with the screen list and PowerPoint's window as they are now (main thread).
  static std::optional<Geom> from(std::string_view text);

  // A copy whose slide is centred in the pane's content at `scale` (this value's own scale when
  // none is given), marked as tracked and live.
  Geom lined(const PaneState& pane, std::optional<double> scale = std::nullopt) const;

  // An estimate of PowerPoint's editing pane, for when there is no Accessibility reading. It is
  // taken from this value's window, or else from `pptWindow`, PowerPoint's window right now.
  // Nothing without a window or when the guess would be smaller than half the slide.
  std::optional<Rect> paneGuess(std::optional<Rect> pptWindow) const;
  // The same, asking the window list only when this value has no window of its own.
  std::optional<Rect> paneGuess() const;
};

}  // namespace vd::companion
