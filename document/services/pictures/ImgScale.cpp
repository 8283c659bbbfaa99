#include "document/services/pictures/Img.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace vd::files::Img {

namespace {

// One axis of a triangle filter as wide as the reduction, so every source pixel counts (no
// aliasing when a picture shrinks a lot) and a scale of 1 copies pixels unchanged. Weights are
// worked out when used, so memory follows the output size, never the source's.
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
    }
  }

  struct Span {
    double center, norm;
    uint32_t first, last;  // source samples, inclusive
  };

  const Span& operator[](uint32_t i) const { return spans_[i]; }
  size_t size() const { return spans_.size(); }
  float inverse() const { return inverse_; }
  // The weight of source sample `j` in output sample `s`, normalised.
  float at(const Span& s, int64_t j) const {
    return std::max(0.0f, 1 - std::abs(float(double(j) - s.center)) * inverse_) * float(s.norm);
  }

 private:
  double weight(const Span& s, int64_t j) const { return 1 - std::abs(double(j) - s.center) / radius_; }

  double scale_, radius_;
  float inverse_;
  std::vector<Span> spans_;
};

// Rounds halves up, which for these non-negative sums is away from zero.
uint8_t toByte(float v, float max) { return uint8_t(std::clamp(v, 0.0f, max) + 0.5f); }

}  // namespace

std::optional<Picture> scaled(const Picture& picture, int maxSide) {
  if (picture.width == 0 || picture.height == 0 ||
      picture.rgba.size() != size_t(picture.width) * picture.height * 4)
    return std::nullopt;
  uint32_t longer = std::max(picture.width, picture.height);
  double f = std::min(1.0, double(std::max(maxSide, 1)) / longer);
  auto side = [f](uint32_t n) { return uint32_t(std::max<long>(1, std::lround(n * f))); };
  Picture out;
  out.width = side(picture.width);
  out.height = side(picture.height);
  out.premultiplied = true;
  out.rgba = Pixels::zeroed(size_t(out.width) * out.height * 4);
  if (out.rgba.empty()) return std::nullopt;

  Axis across(picture.width, out.width);
  Axis down(picture.height, out.height);
  // Each source row is resampled across once (premultiplied, as floats) and added to the few
  // output rows whose span holds it; an output row is written out once its span is passed.
  const size_t outRow = size_t(out.width) * 4;
  std::vector<float> row(outRow);
  std::deque<std::vector<float>> open;  // output rows `done` onwards
  std::vector<std::vector<float>> spare;  // finished rows, reused
  uint32_t done = 0;
  for (uint32_t y = 0; y < picture.height && done < out.height; ++y) {
    const uint8_t* src = picture.rgba.data() + size_t(y) * picture.width * 4;
    for (uint32_t x = 0; x < out.width; ++x) {
      const auto& s = across[x];
      const float norm = float(s.norm), inverse = across.inverse();
      // The distance from the centre, kept small so that float holds it exactly enough.
      float d = float(double(s.first) - s.center);
      float sum[4] = {0, 0, 0, 0};
      for (uint32_t j = s.first; j <= s.last; ++j, d += 1) {
        float w = std::max(0.0f, 1 - std::abs(d) * inverse) * norm;
        const uint8_t* p = src + size_t(j) * 4;
        float m = picture.premultiplied ? w : w * p[3] * (1.0f / 255);
        sum[0] += m * p[0];
        sum[1] += m * p[1];
        sum[2] += m * p[2];
        sum[3] += w * p[3];
      }
      std::copy(sum, sum + 4, row.begin() + x * 4);
    }
    for (uint32_t i = done; i < out.height && down[i].first <= y; ++i) {
      if (i - done >= open.size()) {
        if (spare.empty()) {
          open.emplace_back(outRow, 0.0f);
        } else {
          open.push_back(std::move(spare.back()));
          spare.pop_back();
          std::fill(open.back().begin(), open.back().end(), 0.0f);
        }
      }
      if (y > down[i].last) continue;
      float w = down.at(down[i], y);
      auto& acc = open[i - done];
      for (size_t k = 0; k < outRow; ++k) acc[k] += w * row[k];
    }
    while (done < out.height && down[done].last <= y) {
      auto& acc = open.front();
      uint8_t* dst = out.rgba.data() + size_t(done) * outRow;
      for (uint32_t x = 0; x < out.width; ++x) {
        uint8_t alpha = toByte(acc[x * 4 + 3], 255);
        dst[x * 4 + 3] = alpha;
        for (int c = 0; c < 3; ++c) dst[x * 4 + c] = toByte(acc[x * 4 + c], alpha);
      }
      spare.push_back(std::move(open.front()));
      open.pop_front();
      ++done;
    }
  }
  return out;
}

}  // namespace vd::files::Img
