// Where a new document window goes: the first in the middle of the screen's visible area, each
// next one a step lower and to the right of the window in front, starting again at the area's
// top-left corner when the next step would leave it, and never where an open window already is.
// Pure geometry on the screens' bottom-left frames (y grows upward), so a table of cases tests it.
#pragma once

#include "common/Rect.h"
#include "platform/Screens.h"

#include <optional>
#include <vector>

namespace vd::files {

// How far each window sits from the one before, right and down.
inline constexpr double kCascadeStep = 24;
// A window is never so large that fewer places than these fit on the cascade.
inline constexpr int kCascadePlaces = 8;

// The visible area a new window opens in: that of the screen holding the centre of `reference`
// (the front window), else of the main screen, else of the first; nothing without a screen.
std::optional<Rect> cascadeArea(const std::optional<Rect>& reference, const std::vector<platform::Screen>& screens,
                                const std::optional<platform::Screen>& main);

// The frame of a new window of `size` (at least `minSize`) in `area`: centred when there is no
// `reference`, else one step on from it. A place counts as taken when an open window in `open`
// has its top-left corner less than half a step away; the next free place along the cascade
// is taken instead, and only when every place is taken does the window open on one.
Rect cascadeFrame(const Rect& area, Size size, Size minSize, const std::optional<Rect>& reference,
                  const std::vector<Rect>& open);

}  // namespace vd::files
