// The geometry's readings of the screen list and of PowerPoint's window as they are now.
#include "companion/layer/Geom.h"

#include "companion/powerpoint/PPT.h"
#include "platform/Services.h"

#include <vector>

namespace vd::companion {

std::optional<Geom> Geom::from(std::string_view text) {
  std::vector<double> scales;
  for (const platform::Screen& screen : platform::services().screens->list()) scales.push_back(screen.backingScale);
  return from(text, scales, PPT::windowBounds());
}

std::optional<Rect> Geom::paneGuess() const {
  return paneGuess(window ? std::nullopt : PPT::windowBounds());
}

}  // namespace vd::companion
