/*
 * Reads the shared request keys and bounds their numbers for later arithmetic. The weight is
 * truncated and clamped while still a double, because converting an out-of-range double to an
 * integer is undefined.
 */
#include "document/services/fonts/FontRequest.h"

#include "document/services/fonts/Fonts.h"

#include <algorithm>
#include <cmath>

namespace vd::files::Fonts {

double finiteNumber(const Json& object, std::string_view key, double fallback) {
  auto n = jsonNumber(object, key);
  // Rejecting NaN here matters because std::clamp would pass it through.
  return n && std::isfinite(*n) ? *n : fallback;
}

FontRequest FontRequest::read(const Json& request) {
  FontRequest r;
  r.ps = jsonString(request, "ps");
  r.family = jsonString(request, "family");
  // Whole numbers beyond any weight all score as the farthest weight does.
  r.weight = int64_t(std::clamp(std::trunc(finiteNumber(request, "weight", 400)), -1e9, 1e9));
  r.italic = jsonBool(request, "italic").value_or(false);
  r.size = requestSize(request);
  r.track = std::clamp(finiteNumber(request, "track", 0), -1e6, 1e6);
  r.dir = jsonString(request, "dir").value_or("auto");
  return r;
}

}  // namespace vd::files::Fonts
