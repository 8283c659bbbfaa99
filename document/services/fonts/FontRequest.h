// The keys that outline items and shape requests share, read with their defaults. A value of
// the wrong type, and a number that is not finite, counts as missing.
#pragma once

#include "common/Json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vd::files::Fonts {

struct FontRequest {
  std::optional<std::string> ps;
  std::optional<std::string> family;
  int64_t weight = 400;  // a fraction is cut off
  bool italic = false;
  double size = 12;  // within 0..kMaxSize
  double track = 0;  // thousandths of the size, within -1e6..1e6
  std::string dir = "auto";

  static FontRequest read(const Json& request);
};

// The number under `key`, or `fallback` when it is missing, not a number or not finite.
double finiteNumber(const Json& object, std::string_view key, double fallback);

}  // namespace vd::files::Fonts
