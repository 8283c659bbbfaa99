#include "document/pdf/GradientStops.h"

#include <cmath>

namespace vd::files {

std::vector<GradStop> sampleStops(const PDFFunc& fn, const CSpace& space, double t0, double t1,
                                  ColorCache& cache) {
  std::vector<GradStop> stops;
  stops.reserve(33);
  for (int i = 0; i <= 32; ++i) {
    double s = i * 0.03125;
    std::vector<double> out = fn.eval(t0 + s * (t1 - t0));
    stops.push_back({s, channels(colorText(space, out, cache).value_or("#000000"))});
  }
  return stops;
}

void thinStops(std::vector<GradStop>& stops) {
  size_t i = 1;
  while (i + 1 < stops.size()) {
    const GradStop &left = stops[i - 1], &mid = stops[i], &right = stops[i + 1];
    double f = (mid.offset - left.offset) / (right.offset - left.offset);
    bool onRamp = true;
    for (size_t c = 0; c < 3; ++c) {
      double a = left.rgb[c], b = mid.rgb[c], r = right.rgb[c];
      if (!(std::fabs(a + f * (r - a) - b) <= 2.5)) onRamp = false;
    }
    if (onRamp)
      stops.erase(stops.begin() + std::ptrdiff_t(i));
    else
      ++i;
  }
}

}  // namespace vd::files
