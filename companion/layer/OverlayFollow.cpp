// Following PowerPoint's view while the layer is open.
#include "companion/layer/Overlay.h"

namespace vd::companion {

void Overlay::tick() {}

void Overlay::follow() {}

void Overlay::update(const PaneState&) {}

void Overlay::lost() {}

void Overlay::remeasure() {}

void Overlay::measured(const Geom&) {}

void Overlay::upgrade() {}

void Overlay::watchWindow() {}

void Overlay::frontChanged() {}

void Overlay::mouseActed() {}

}  // namespace vd::companion
