#include "document/services/pictures/ImgDecoders.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>

namespace vd::files::Img {

namespace {

// One axis of a triangle filter as wide as the reduction, so every source pixel counts (no
// aliasing when a picture shrinks a lot) and a scale of 1 copies pixels unchanged. Weights are
// worked out once per output sample, so memory follows the output size, never the source's.
class Axis {
 public:
  Axis(uint32_t from, uint32_t to)
      : scale_(double(to) / from), radius_(scale_ < 1 ? 1 / scale_ : 1), inverse_(float(1 / radius_)) {
    spans_.resize(to);
    for (uint32_t i = 0; i < to; ++i) {
      Span& s = spans_[i];
      s.center = (i + 0.5) / scale_ - 0.5;
      auto lo = std::max<int64_t>(int64_t(std::ceil(s.center - radius_)), 0);
      auto hi = std::min<int64_t>(int64_t(std::floor(s.center + radius_)), int64_t(from) - 1);
      // The weights are positive on one run of samples around the centre.
      while (lo < hi && weight(s, lo) <= 0) ++lo;
      while (hi > lo && weight(s, hi) <= 0) --hi;
      double sum = 0;
      for (int64_t j = lo; j <= hi; ++j) sum += std::max(0.0, weight(s, j));
      s.first = uint32_t(lo);
      s.last = uint32_t(hi);
      s.norm = sum > 0 ? 1 / sum : 0;
      s.weights = weights_.size();
      for (int64_t j = lo; j <= hi; ++j) weights_.push_back(at(s, j));
    }
  }

  struct Span {
    double center, norm;
    uint32_t first, last;  // source samples, inclusive
    size_t weights;  // where the span's weights start
  };

  const Span& operator[](uint32_t i) const { return spans_[i]; }
  size_t size() const { return spans_.size(); }
  // The normalised weights of the span's samples, first to last.
  const float* weights(const Span& s) const { return weights_.data() + s.weights; }
  // The weight of source sample `j` in output sample `s`, normalised.
  float at(const Span& s, int64_t j) const {
    return std::max(0.0f, 1 - std::abs(float(double(j) - s.center)) * inverse_) * float(s.norm);
  }

 private:
  double weight(const Span& s, int64_t j) const { return 1 - std::abs(double(j) - s.center) / radius_; }

  double scale_, radius_;
  float inverse_;
  std::vector<Span> spans_;
  std::vector<float> weights_;
};

// Rounds halves up, which for these non-negative sums is away from zero.
uint8_t toByte(float v, float max) { return uint8_t(std::clamp(v, 0.0f, max) + 0.5f); }

}  // namespace

namespace detail {

// Each source row is resampled across once (premultiplied, as floats) and added to the few
// output rows whose span holds it; an output row is written out once its span is passed.
struct Shrinker::State {
  State(Size source, Size target, bool straight, Sink& sink)
      : from(source), to(target), premultiplied(!straight), out(sink), across(source.width, target.width),
        down(source.height, target.height), acc(size_t(target.width) * 4), bytes(size_t(target.width) * 4) {}

  // An output row being summed; untouched, it is transparent black.
  struct Open {
    std::vector<float> sum;
    bool touched = false;
  };

  Size from, to;
  bool premultiplied;
  Sink& out;
  Axis across, down;
  std::vector<float> acc;  // a source row resampled across
  std::vector<uint8_t> bytes;  // an output row
  std::deque<Open> open;  // output rows `done` onwards
  std::vector<Open> spare;  // finished rows, reused
  uint32_t y = 0, done = 0;

  // False when the row is transparent black (most of a large canvas), which adds nothing.
  bool resampleAcross(const uint8_t* src) {
    if (src[0] == 0 && std::memcmp(src, src + 1, size_t(from.width) * 4 - 1) == 0) return false;
    if (premultiplied) {
      across4<true>(src);
    } else {
      across4<false>(src);
    }
    return true;
  }

  template <bool Premultiplied>
  void across4(const uint8_t* src) {
    float* into = acc.data();
    const uint32_t width = to.width;
    for (uint32_t x = 0; x < width; ++x, into += 4) {
      const Axis::Span& s = across[x];
      const float* w = across.weights(s);
      const uint8_t* p = src + size_t(s.first) * 4;
      const uint32_t taps = s.last - s.first + 1;
      float r = 0, g = 0, b = 0, a = 0;
      for (uint32_t t = 0; t < taps; ++t, p += 4) {
        const float m = Premultiplied ? w[t] : w[t] * p[3] * (1.0f / 255);
        r += m * p[0];
        g += m * p[1];
        b += m * p[2];
        a += w[t] * p[3];
      }
      into[0] = r;
      into[1] = g;
      into[2] = b;
      into[3] = a;
    }
  }

  // An output row's sums as bytes: alpha first, then each colour within it.
  void toBytes(const float* sum) {
    uint8_t* into = bytes.data();
    const uint32_t width = to.width;
    for (uint32_t x = 0; x < width; ++x, sum += 4, into += 4) {
      const uint8_t alpha = toByte(sum[3], 255);
      const float top = alpha;
      into[0] = toByte(sum[0], top);
      into[1] = toByte(sum[1], top);
      into[2] = toByte(sum[2], top);
      into[3] = alpha;
    }
  }

  bool add(const uint8_t* src) {
    if (done >= to.height) return true;
    const bool drawn = resampleAcross(src);
    const size_t outRow = acc.size();
    for (uint32_t i = done; i < to.height && down[i].first <= y; ++i) {
      if (i - done >= open.size()) {
        if (spare.empty()) {
          open.push_back({std::vector<float>(outRow, 0.0f), false});
        } else {
          open.push_back(std::move(spare.back()));
          spare.pop_back();
        }
      }
      if (y > down[i].last || !drawn) continue;
      float w = down.weights(down[i])[y - down[i].first];
      Open& row = open[i - done];
      if (!row.touched) std::fill(row.sum.begin(), row.sum.end(), 0.0f);
      row.touched = true;
      float* sum = row.sum.data();
      const float* a = acc.data();
      for (size_t k = 0; k < outRow; ++k) sum[k] += w * a[k];
    }
    while (done < to.height && down[done].last <= y) {
      Open& row = open.front();
      if (!row.touched) {
        std::fill(bytes.begin(), bytes.end(), 0);
      } else {
        toBytes(row.sum.data());
      }
      if (!out.row(bytes.data())) return false;
      row.touched = false;
      spare.push_back(std::move(row));
      open.pop_front();
      ++done;
    }
    ++y;
    return true;
  }
};

Shrinker::Shrinker(Size from, Size to, bool premultiplied, Sink& out)
    : state_(std::make_unique<State>(from, to, !premultiplied, out)) {}

Shrinker::~Shrinker() = default;

bool Shrinker::start() { return state_->out.start(state_->to, true); }

bool Shrinker::row(const uint8_t* rgba) { return state_->add(rgba); }

Size fitted(Size full, uint32_t maxSide) {
  uint32_t longer = std::max(full.width, full.height);
  if (longer == 0) return {};
  double f = std::min(1.0, double(std::max(maxSide, 1u)) / longer);
  auto side = [](double n) { return uint32_t(std::max<long>(1, std::lround(n))); };
  Size out{side(full.width * f), side(full.height * f)};
  if (out.area() <= kMaxPixels) return out;
  // Shrunk further to the area limit, rounding down so that it holds.
  double g = std::sqrt(double(kMaxPixels) / double(out.area()));
  return {std::max(1u, uint32_t(out.width * g)), std::max(1u, uint32_t(out.height * g))};
}

}  // namespace detail

std::optional<Picture> scaled(const Picture& picture, int maxSide) {
  if (picture.width == 0 || picture.height == 0 ||
      picture.rgba.size() != size_t(picture.width) * picture.height * 4)
    return std::nullopt;
  using namespace detail;
  Size from{picture.width, picture.height};
  uint32_t longer = std::max(picture.width, picture.height);
  double f = std::min(1.0, double(std::max(maxSide, 1)) / longer);
  auto side = [f](uint32_t n) { return uint32_t(std::max<long>(1, std::lround(n * f))); };
  PictureSink sink;
  Shrinker shrinker(from, {side(picture.width), side(picture.height)}, picture.premultiplied, sink);
  if (!shrinker.start()) return std::nullopt;
  const size_t stride = size_t(picture.width) * 4;
  for (uint32_t y = 0; y < picture.height; ++y)
    if (!shrinker.row(picture.rgba.data() + y * stride)) return std::nullopt;
  return sink.take();
}

}  // namespace vd::files::Img
