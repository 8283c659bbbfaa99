// The colour ramp of an axial or radial shading as SVG gradient stops: the shading's function is
// sampled at 33 evenly spaced points of its domain, and the stops that a straight ramp between
// their neighbours already reproduces are dropped.
#pragma once

#include <array>
#include <vector>

#include "document/pdf/CSpace.h"
#include "document/pdf/Color.h"
#include "document/pdf/PDFFunc.h"

namespace vd::files {

struct GradStop {
  double offset;            // 0 to 1 along the gradient
  std::array<int, 3> rgb;  // 0 to 255
};

// The 33 samples of the function from t0 to t1, coloured in the space ("#000000" where the
// space gives no colour).
std::vector<GradStop> sampleStops(const PDFFunc& fn, const CSpace& space, double t0, double t1,
                                  ColorCache& cache);

// Drops every inner stop that lies within 2.5 levels, in every channel, of the straight ramp
// between its neighbours. The first and last stops stay, so a linear ramp keeps only those two.
void thinStops(std::vector<GradStop>& stops);

}  // namespace vd::files
