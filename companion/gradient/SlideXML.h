// The template slide: one 50 pt square per swatch, named like the swatch and filled with its
// DrawingML gradient, on a grid of 12 columns and 6 rows (from the 73rd swatch on the grid
// starts again at the top).
#pragma once

#include "companion/gradient/Swatch.h"

#include <string>
#include <vector>

namespace vd::companion::GradTemplate {

// The slide part's text. A swatch holding a number that is not finite is left out; the others
// are numbered on in list order.
std::string slideXML(const std::vector<Item>& items);

}  // namespace vd::companion::GradTemplate
