#include "document/pdf/Color.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "common/Numbers.h"
#include "common/Text.h"

namespace vd::files {

namespace {

const std::string black = "#000000";

int channel(double c) {
  if (!(c > 0)) return 0;  // also NaN
  return int(std::round(std::min(c, 1.0) * 255));
}

double labInverse(double t) {
  return t > 0.20689655172413793 ? t * t * t : (t - 0.13793103448275862) * 0.12841854934601665;
}

double srgbCurve(double v) {
  return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 0.4166666666666667) - 0.055;
}

std::string labText(double l, double a, double b) {
  double fy = (l + 16) / 116, fx = fy + a / 500, fz = fy - b / 200;
  double x = labInverse(fx) * 0.9642, y = labInverse(fy), z = labInverse(fz) * 0.8249;
  double r = 3.1339 * x - 1.6169 * y - 0.4906 * z;
  double g = -0.9788 * x + 1.9161 * y + 0.0335 * z;
  double bl = 0.0719 * x - 0.2290 * y + 1.4052 * z;
  return rgbText(srgbCurve(r), srgbCurve(g), srgbCurve(bl));
}

// A component as "%.3f" writes it; values that are not finite keep keys of their own instead of
// sharing the key of 0.
std::string cacheKeyPart(double c) {
  if (std::isnan(c)) return "nan";
  if (std::isinf(c)) return c > 0 ? "inf" : "-inf";
  return formatFixed(c, 3);
}

// Only the four components that make the colour go into its key; operands beyond them would let
// one key grow with the content.
std::string cmykText(const std::vector<double>& comps, ColorCache& cache) {
  std::vector<std::string> parts;
  parts.reserve(4);
  for (size_t i = 0; i < 4; ++i) parts.push_back(cacheKeyPart(comps[i]));
  std::string key = join(parts, ",");
  if (auto hit = cache.find(key); hit != cache.end()) return hit->second;
  double c = comps[0], m = comps[1], y = comps[2], k = comps[3];
  std::string text = rgbText((1 - c) * (1 - k), (1 - m) * (1 - k), (1 - y) * (1 - k));
  if (cache.size() < kMaxCachedColours) cache.emplace(std::move(key), text);
  return text;
}

// The table entry of an indexed colour: the index rounded half away from zero and clamped to
// the table (a negative highest index counts as 0; NaN reads as index 0).
std::optional<std::string> indexedText(const CSpace::Indexed& space,
                                       const std::vector<double>& comps, ColorCache& cache) {
  double v = comps.empty() ? 0.0 : std::round(comps[0]);
  int64_t hival = std::max<int64_t>(space.hival, 0);
  uint64_t i = 0;
  if (v >= double(hival))
    i = uint64_t(hival);
  else if (v > 0)
    i = uint64_t(v);
  auto n = uint64_t(std::max<int64_t>(space.base.n(), 0));
  uint64_t need = 0, first = 0;
  if (__builtin_mul_overflow(n, i + 1, &need) || need > space.lookup.size()) return black;
  first = n * i;
  std::vector<double> base(n);
  for (uint64_t k = 0; k < n; ++k) base[k] = uint8_t(space.lookup[first + k]) / 255.0;
  return colorText(space.base, base, cache);
}

std::optional<std::string> deviceNText(const CSpace::DeviceN& space,
                                       const std::vector<double>& comps, ColorCache& cache) {
  if (!space.tint) return black;
  if (auto* ps = std::get_if<PDFFunc::PostScript>(&space.tint->value())) {
    // A calculator tint transform sees every component, not just the first.
    return colorText(space.alternate, ps->run(comps), cache);
  }
  return colorText(space.alternate, space.tint->eval(comps.empty() ? 1.0 : comps[0]), cache);
}

}  // namespace

std::string rgbText(double r, double g, double b) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string text = "#";
  for (int c : {channel(r), channel(g), channel(b)}) {
    text.push_back(digits[c >> 4]);
    text.push_back(digits[c & 15]);
  }
  return text;
}

std::array<int, 3> channels(std::string_view text) {
  auto digit = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::array<int, 3> out{};
  for (size_t i = 0; i < 3; ++i) {
    size_t at = 1 + 2 * i;
    if (at + 1 >= text.size()) continue;
    int hi = digit(text[at]), lo = digit(text[at + 1]);
    out[i] = hi < 0 || lo < 0 ? 0 : hi * 16 + lo;
  }
  return out;
}

std::optional<std::string> colorText(const CSpace& space, const std::vector<double>& comps,
                                     ColorCache& cache) {
  switch (space.kind()) {
    case CSpace::Kind::gray: {
      double v = comps.empty() ? 0.0 : comps[0];
      return rgbText(v, v, v);
    }
    case CSpace::Kind::rgb:
      return comps.size() < 3 ? black : rgbText(comps[0], comps[1], comps[2]);
    case CSpace::Kind::cmyk:
      return comps.size() < 4 ? black : cmykText(comps, cache);
    case CSpace::Kind::lab:
      return comps.size() < 3 ? black : labText(comps[0], comps[1], comps[2]);
    case CSpace::Kind::pattern:
      return "#808080";
    case CSpace::Kind::indexed:
      return indexedText(*space.indexed(), comps, cache);
    case CSpace::Kind::separation: {
      const CSpace::Separation& sep = *space.separation();
      if (sep.none) return std::nullopt;
      double t = comps.empty() ? 1.0 : comps[0];
      if (!sep.tint) return rgbText(1 - t, 1 - t, 1 - t);
      return colorText(sep.alternate, sep.tint->eval(t), cache);
    }
    case CSpace::Kind::deviceN:
      return deviceNText(*space.deviceN(), comps, cache);
  }
  return black;
}

}  // namespace vd::files
