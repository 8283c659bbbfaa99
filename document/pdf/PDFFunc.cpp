#include "document/pdf/PDFFunc.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <type_traits>
#include <utility>

namespace vd::files {

namespace {

// Clamps to [domain[0], domain[1]] when the domain has both ends. NaN is not above the lower
// end, so it becomes that end.
double clampTo(const std::vector<double>& domain, double x) {
  if (domain.size() < 2) return x;
  if (!(x > domain[0])) x = domain[0];
  if (x > domain[1]) x = domain[1];
  return x;
}

std::vector<double> evalExponential(const PDFFunc::Exponential& f, double x) {
  x = clampTo(f.domain, x);
  double t = f.n == 1.0 ? x : std::pow(x > 0 ? x : 0.0, f.n);
  size_t count = std::min(f.c0.size(), f.c1.size());
  std::vector<double> out(count);
  for (size_t j = 0; j < count; ++j) out[j] = (f.c1[j] - f.c0[j]) * t + f.c0[j];
  return out;
}

std::vector<double> evalStitching(const PDFFunc::Stitching& f, double x) {
  if (f.fns.empty()) return {};
  x = clampTo(f.domain, x);
  size_t i = 0;
  while (i < f.bounds.size() && !(f.bounds[i] > x)) ++i;
  size_t k = std::min(f.fns.size() - 1, i);
  double lo = k > 0 ? f.bounds[k - 1] : !f.domain.empty() ? f.domain[0] : 0.0;
  double hi = k < f.bounds.size() ? f.bounds[k] : f.domain.size() >= 2 ? f.domain[1] : 1.0;
  double w = hi - lo;
  double t;
  if (f.encode.size() > 2 * k + 1) {
    double e0 = f.encode[2 * k], e1 = f.encode[2 * k + 1];
    t = w == 0 ? e0 : e0 + (e1 - e0) * (x - lo) / w;
  } else {
    t = w == 0 ? 0.0 : (x - lo) / w;
  }
  return f.fns[k].eval(t);
}

// Sample number s of the packed samples, most significant bit first; a sample any of whose bits
// lies beyond the data reads 0, also when its position does not fit in 64 bits.
uint32_t sampleAt(const PDFFunc::Sampled& f, uint64_t s) {
  uint64_t bit = 0, last = 0;
  if (__builtin_mul_overflow(s, uint64_t(f.bps), &bit) ||
      __builtin_add_overflow(bit, uint64_t(f.bps), &last) || last > f.samples.size() * 8)
    return 0;
  uint32_t v = 0;
  for (; bit < last; ++bit) {
    auto byte = uint8_t(f.samples[bit / 8]);
    v = (v << 1) | ((byte >> (7 - bit % 8)) & 1u);
  }
  return v;
}

// The sample number of output i at point p, or none when it does not fit in 64 bits.
std::optional<uint64_t> sampleNumber(int64_t point, int64_t nOut, int64_t i) {
  uint64_t s = 0;
  if (__builtin_mul_overflow(uint64_t(point), uint64_t(nOut), &s) ||
      __builtin_add_overflow(s, uint64_t(i), &s))
    return std::nullopt;
  return s;
}

std::vector<double> evalSampled(const PDFFunc::Sampled& f, double x) {
  double d0 = 0, d1 = 1;
  if (f.domain.size() >= 2) {
    x = clampTo(f.domain, x);
    d0 = f.domain[0];
    d1 = f.domain[1];
  } else if (f.domain.size() == 1) {
    d0 = f.domain[0];
  }
  const int64_t last = f.size - 1;
  double e0 = f.encode.empty() ? 0.0 : f.encode[0];
  double e1 = f.encode.size() >= 2 ? f.encode[1] : double(last);
  double e = d1 == d0 ? e0 : e0 + (e1 - e0) * (x - d0) / (d1 - d0);

  // The position along the samples; a position that is not a number reads as the first sample.
  int64_t i0 = 0;
  double frac = 0;
  if (e >= double(last)) {
    i0 = last;
  } else if (e > 0) {
    double whole = std::floor(e);
    i0 = int64_t(whole);
    frac = e - whole;
  }
  int64_t i1 = std::min(last, i0 + 1);

  const double scale = double((uint64_t(1) << f.bps) - 1);
  std::vector<double> out(size_t(f.nOut));
  for (int64_t i = 0; i < f.nOut; ++i) {
    auto s0 = sampleNumber(i0, f.nOut, i), s1 = sampleNumber(i1, f.nOut, i);
    double v0 = s0 ? sampleAt(f, *s0) : 0, v1 = s1 ? sampleAt(f, *s1) : 0;
    double v = v0 * (1 - frac) + v1 * frac;
    size_t k = size_t(i) * 2;
    bool pair = f.decode.size() > k + 1;
    double lo = pair ? f.decode[k] : 0.0, hi = pair ? f.decode[k + 1] : 1.0;
    out[size_t(i)] = lo + (hi - lo) * v / scale;
  }
  return out;
}

std::vector<double> evalList(const PDFFunc::List& f, double x) {
  std::vector<double> out;
  out.reserve(f.fns.size());
  for (const PDFFunc& member : f.fns) {
    std::vector<double> v = member.eval(x);
    out.push_back(v.empty() ? 0.0 : v[0]);
  }
  return out;
}

}  // namespace

std::vector<double> PDFFunc::PostScript::run(std::vector<double> stack) const {
  PS::run(*prog, stack);
  if (stack.size() > uint64_t(nOut)) stack.erase(stack.begin(), stack.end() - nOut);
  return stack;
}

namespace {

int64_t weightOf(const std::vector<PDFFunc>& fns) {
  int64_t sum = 0;
  for (const PDFFunc& f : fns) sum += f.weight();
  return sum;
}

int64_t weightOf(const PDFFunc::Value& value) {
  return 1 + std::visit(
                 [](const auto& f) -> int64_t {
                   using T = std::decay_t<decltype(f)>;
                   if constexpr (std::is_same_v<T, PDFFunc::Exponential>)
                     return int64_t(std::min(f.c0.size(), f.c1.size()));
                   else if constexpr (std::is_same_v<T, PDFFunc::Stitching>)
                     return int64_t(f.bounds.size()) + weightOf(f.fns);
                   else if constexpr (std::is_same_v<T, PDFFunc::Sampled>)
                     return f.nOut;
                   else if constexpr (std::is_same_v<T, PDFFunc::PostScript>)
                     return int64_t(f.prog->size());
                   else
                     return weightOf(f.fns);
                 },
                 value);
}

}  // namespace

PDFFunc::PDFFunc(Value value) {
  int64_t weight = weightOf(value);
  node_ = std::make_shared<const Node>(Node{std::move(value), weight});
}

std::vector<double> PDFFunc::eval(double x) const {
  return std::visit(
      [x](const auto& f) -> std::vector<double> {
        using T = std::decay_t<decltype(f)>;
        if constexpr (std::is_same_v<T, Exponential>) return evalExponential(f, x);
        else if constexpr (std::is_same_v<T, Stitching>) return evalStitching(f, x);
        else if constexpr (std::is_same_v<T, Sampled>) return evalSampled(f, x);
        else if constexpr (std::is_same_v<T, PostScript>) return f.run({clampTo(f.domain, x)});
        else return evalList(f, x);
      },
      node_->value);
}

}  // namespace vd::files
