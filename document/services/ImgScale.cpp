#include "document/services/Img.h"

#include <algorithm>
#include <cmath>

namespace vd::files::Img {

namespace {

// The source samples that make up each output sample along one axis, with their weights: a
// triangle filter as wide as the reduction, so every source pixel counts (no aliasing when a
// picture shrinks a lot) and a scale of 1 copies pixels unchanged.
struct Taps {
  std::vector<uint32_t> first;
  std::vector<std::vector<float>> weights;
};

Taps taps(uint32_t from, uint32_t to) {
  Taps t;
  t.first.resize(to);
  t.weights.resize(to);
  double scale = double(to) / from;
  double radius = scale < 1 ? 1 / scale : 1;
  for (uint32_t i = 0; i < to; ++i) {
    double center = (i + 0.5) / scale - 0.5;
    auto lo = int64_t(std::ceil(center - radius));
    auto hi = int64_t(std::floor(center + radius));
    lo = std::max<int64_t>(lo, 0);
    hi = std::min<int64_t>(hi, int64_t(from) - 1);
    // The weights are positive on one run of samples around the centre.
    std::vector<float> w;
    double sum = 0;
    int64_t start = lo;
    for (int64_t j = lo; j <= hi; ++j) {
      double weight = 1 - std::abs(double(j) - center) / radius;
      if (weight <= 0) continue;
      if (w.empty()) start = j;
      w.push_back(float(weight));
      sum += weight;
    }
    for (auto& v : w) v = float(v / sum);
    t.first[i] = uint32_t(start);
    t.weights[i] = std::move(w);
  }
  return t;
}

uint8_t toByte(float v, float max) { return uint8_t(std::lround(std::clamp(v, 0.0f, max))); }

}  // namespace

std::optional<Picture> scaled(const Picture& picture, int maxSide) {
  if (picture.width == 0 || picture.height == 0) return std::nullopt;
  uint32_t longer = std::max(picture.width, picture.height);
  double f = std::min(1.0, double(std::max(maxSide, 1)) / longer);
  auto side = [f](uint32_t n) { return uint32_t(std::max<long>(1, std::lround(n * f))); };
  Picture out;
  out.width = side(picture.width);
  out.height = side(picture.height);
  out.premultiplied = true;
  out.rgba.resize(size_t(out.width) * out.height * 4);

  Taps across = taps(picture.width, out.width);
  Taps down = taps(picture.height, out.height);
  // One output row at a time: the source rows it needs are blended into `row` (premultiplied,
  // full source width), then `row` is resampled across. Memory stays one row of floats.
  std::vector<float> row(size_t(picture.width) * 4);
  for (uint32_t y = 0; y < out.height; ++y) {
    std::fill(row.begin(), row.end(), 0.0f);
    for (size_t k = 0; k < down.weights[y].size(); ++k) {
      float wy = down.weights[y][k];
      const uint8_t* src = &picture.rgba[size_t(down.first[y] + k) * picture.width * 4];
      for (uint32_t x = 0; x < picture.width; ++x) {
        float a = src[x * 4 + 3];
        float m = picture.premultiplied ? 1.0f : a / 255.0f;
        row[x * 4] += wy * src[x * 4] * m;
        row[x * 4 + 1] += wy * src[x * 4 + 1] * m;
        row[x * 4 + 2] += wy * src[x * 4 + 2] * m;
        row[x * 4 + 3] += wy * a;
      }
    }
    uint8_t* dst = &out.rgba[size_t(y) * out.width * 4];
    for (uint32_t x = 0; x < out.width; ++x) {
      float sum[4] = {0, 0, 0, 0};
      for (size_t k = 0; k < across.weights[x].size(); ++k) {
        float wx = across.weights[x][k];
        const float* s = &row[size_t(across.first[x] + k) * 4];
        for (int c = 0; c < 4; ++c) sum[c] += wx * s[c];
      }
      uint8_t alpha = toByte(sum[3], 255);
      dst[x * 4 + 3] = alpha;
      for (int c = 0; c < 3; ++c) dst[x * 4 + c] = toByte(sum[c], alpha);
    }
  }
  return out;
}

}  // namespace vd::files::Img
