#include "tests/support/CutoutScenes.h"

#include <algorithm>
#include <cmath>

namespace vd::test {

namespace {

struct Rgb {
  double r, g, b;
};

uint32_t hash(int x, int y, uint32_t seed) {
  uint32_t h = seed * 0x9E3779B1u ^ uint32_t(x) * 0x85EBCA6Bu ^ uint32_t(y) * 0xC2B2AE35u;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return h;
}

double unit(int x, int y, uint32_t seed) { return (hash(x, y, seed) & 0xFFFF) / 65535.0; }

// Smooth value noise in [0, 1] with features about `scale` apart.
double noise(double x, double y, double scale, uint32_t seed) {
  x /= scale;
  y /= scale;
  int ix = int(std::floor(x)), iy = int(std::floor(y));
  double fx = x - ix, fy = y - iy;
  fx = fx * fx * (3 - 2 * fx);
  fy = fy * fy * (3 - 2 * fy);
  double top = unit(ix, iy, seed) * (1 - fx) + unit(ix + 1, iy, seed) * fx;
  double bottom = unit(ix, iy + 1, seed) * (1 - fx) + unit(ix + 1, iy + 1, seed) * fx;
  return top * (1 - fy) + bottom * fy;
}

// Three octaves, in [0, 1].
double fractal(double x, double y, double scale, uint32_t seed) {
  return (4 * noise(x, y, scale, seed) + 2 * noise(x, y, scale / 2, seed + 1) + noise(x, y, scale / 4, seed + 2)) / 7;
}

uint8_t clamp8(double v) { return uint8_t(std::clamp(std::lround(v), 0l, 255l)); }

enum class Shape { ellipse, capsule, box };
enum class Texture { plain, stripes, fur, weave };

// One piece of a subject, in units of the subject's height around its centre. An ellipse has its
// centre (ax, ay) and radii (bx, by); a capsule runs from (ax, ay) to (bx, by) with radius r; a
// box has its centre (ax, ay), half sizes (bx, by) and corner radius r.
struct Part {
  Shape shape;
  double ax, ay, bx, by, r;
  Rgb colour;
  Texture texture = Texture::plain;
  bool glossy = false;
};

struct Hit {
  bool inside = false;
  double nx = 0, ny = 0, nz = 1;  // the surface's normal, facing the viewer
};

Hit hit(const Part& p, double u, double v) {
  Hit h;
  switch (p.shape) {
    case Shape::ellipse: {
      double dx = (u - p.ax) / p.bx, dy = (v - p.ay) / p.by, d2 = dx * dx + dy * dy;
      if (d2 > 1) return h;
      return {true, dx, dy, std::sqrt(1 - d2)};
    }
    case Shape::capsule: {
      double ex = p.bx - p.ax, ey = p.by - p.ay;
      double t = std::clamp(((u - p.ax) * ex + (v - p.ay) * ey) / (ex * ex + ey * ey), 0.0, 1.0);
      double wx = (u - p.ax - t * ex) / p.r, wy = (v - p.ay - t * ey) / p.r, d2 = wx * wx + wy * wy;
      if (d2 > 1) return h;
      return {true, wx, wy, std::sqrt(1 - d2)};
    }
    case Shape::box: {
      double qx = std::abs(u - p.ax) - (p.bx - p.r), qy = std::abs(v - p.ay) - (p.by - p.r);
      double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0);
      if (outside > p.r) return h;
      // A cushion: flat in the middle, rounding off towards the edges.
      double nx = 0.6 * (u - p.ax) / p.bx, ny = 0.6 * (v - p.ay) / p.by;
      return {true, nx, ny, std::sqrt(std::max(0.0, 1 - nx * nx - ny * ny))};
    }
  }
  return h;
}

Rgb surface(const Part& p, const Hit& h, double u, double v) {
  Rgb c = p.colour;
  double lift = 0;
  switch (p.texture) {
    case Texture::plain: break;
    case Texture::stripes: {
      double band = std::fmod(std::abs(u + v + 4) / 0.12, 1.0);
      if (band < 0.5) c = {245, 225, 180};
      lift = 40 * (fractal(u, v, 0.08, 11) - 0.5);
      break;
    }
    case Texture::fur:
      lift = 90 * (fractal(u, v, 0.06, 21) - 0.5) + 30 * (noise(u * 4, v, 0.02, 22) - 0.5);
      break;
    case Texture::weave: lift = 30 * (noise(u, v, 0.01, 31) - 0.5); break;
  }
  // Light from the upper left, a little towards the viewer.
  const double lx = -0.45, ly = -0.6, lz = 0.66;
  double lambert = std::max(0.0, h.nx * lx + h.ny * ly + h.nz * lz);
  double shade = 0.25 + 0.85 * lambert, shine = 0;
  if (p.glossy) {
    double hx = lx, hy = ly, hz = lz + 1, n = std::sqrt(hx * hx + hy * hy + hz * hz);
    shine = 220 * std::pow(std::max(0.0, (h.nx * hx + h.ny * hy + h.nz * hz) / n), 40);
  }
  return {(c.r + lift) * shade + shine, (c.g + lift) * shade + shine, (c.b + lift) * shade + shine};
}

std::vector<Part> parts(Subject subject) {
  const Rgb skin{225, 175, 145}, shirt{200, 70, 40}, denim{50, 65, 120}, fur{140, 95, 55}, pale{215, 190, 160};
  switch (subject) {
    case Subject::ball: return {{Shape::ellipse, 0, 0, 0.5, 0.5, 0, {70, 120, 210}, Texture::plain, true}};
    case Subject::textured: return {{Shape::box, 0, 0, 0.33, 0.5, 0.15, {205, 60, 55}, Texture::stripes}};
    case Subject::person:
      return {
          {Shape::capsule, -0.07, 0.05, -0.085, 0.44, 0.055, denim, Texture::weave},
          {Shape::capsule, 0.07, 0.05, 0.085, 0.44, 0.055, denim, Texture::weave},
          {Shape::ellipse, -0.1, 0.465, 0.07, 0.035, 0, {35, 30, 30}},
          {Shape::ellipse, 0.1, 0.465, 0.07, 0.035, 0, {35, 30, 30}},
          {Shape::box, 0, -0.12, 0.15, 0.19, 0.07, shirt},
          {Shape::capsule, -0.16, -0.26, -0.22, 0.04, 0.045, shirt},
          {Shape::capsule, 0.16, -0.26, 0.22, 0.04, 0.045, shirt},
          {Shape::ellipse, -0.225, 0.075, 0.04, 0.04, 0, skin},
          {Shape::ellipse, 0.225, 0.075, 0.04, 0.04, 0, skin},
          {Shape::capsule, 0, -0.33, 0, -0.29, 0.04, skin},
          {Shape::ellipse, 0, -0.4, 0.075, 0.09, 0, skin},
          {Shape::ellipse, 0, -0.445, 0.078, 0.055, 0, {70, 45, 30}, Texture::weave},
      };
    case Subject::animal:
      return {
          {Shape::capsule, -0.42, -0.05, -0.62, -0.28, 0.035, fur, Texture::fur},
          {Shape::capsule, -0.3, 0.08, -0.31, 0.46, 0.045, fur, Texture::fur},
          {Shape::capsule, -0.18, 0.08, -0.16, 0.46, 0.045, fur, Texture::fur},
          {Shape::capsule, 0.2, 0.08, 0.19, 0.46, 0.045, fur, Texture::fur},
          {Shape::capsule, 0.32, 0.08, 0.34, 0.46, 0.045, fur, Texture::fur},
          {Shape::ellipse, 0, 0, 0.45, 0.2, 0, fur, Texture::fur},
          {Shape::ellipse, 0, 0.1, 0.32, 0.09, 0, pale, Texture::fur},
          {Shape::capsule, 0.32, -0.05, 0.45, -0.2, 0.1, fur, Texture::fur},
          {Shape::ellipse, 0.44, -0.37, 0.04, 0.07, 0, fur, Texture::fur},
          {Shape::ellipse, 0.52, -0.38, 0.04, 0.07, 0, fur, Texture::fur},
          {Shape::ellipse, 0.5, -0.25, 0.14, 0.12, 0, fur, Texture::fur},
          {Shape::ellipse, 0.63, -0.21, 0.08, 0.06, 0, pale, Texture::fur},
      };
  }
  return {};
}

}  // namespace

const char* subjectName(Subject subject) {
  switch (subject) {
    case Subject::ball: return "ball";
    case Subject::textured: return "textured";
    case Subject::person: return "person";
    case Subject::animal: return "animal";
  }
  return "";
}

std::vector<uint8_t> gradientGround(uint32_t width, uint32_t height, Colour from, Colour to) {
  std::vector<uint8_t> rgba(size_t(width) * height * 4);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      double t = (double(x) / width + double(y) / height) / 2;
      uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
      p[0] = clamp8(from.r + (to.r - from.r) * t);
      p[1] = clamp8(from.g + (to.g - from.g) * t);
      p[2] = clamp8(from.b + (to.b - from.b) * t);
      p[3] = 255;
    }
  return rgba;
}

std::vector<uint8_t> texturedGround(uint32_t width, uint32_t height) {
  std::vector<uint8_t> rgba(size_t(width) * height * 4);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      // Blades of grass: streaks taller than wide over larger patches of light and shade.
      double patch = fractal(x, y, 60, 41), blade = noise(x * 4.0, y, 12, 42);
      double light = 0.55 + 0.6 * patch + 0.35 * (blade - 0.5);
      uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
      p[0] = clamp8(95 * light);
      p[1] = clamp8(140 * light);
      p[2] = clamp8(60 * light);
      p[3] = 255;
    }
  return rgba;
}

std::vector<uint8_t> blurredLightsGround(uint32_t width, uint32_t height) {
  // Out-of-focus flowers: discs in shares of the picture (centre x, centre y, radius, hue).
  struct Light {
    double x, y, r;
    Colour colour;
  };
  const Light lights[] = {{0.67, 0.45, 0.2, {235, 140, 40}}, {0.3, 0.62, 0.16, {240, 190, 60}}};
  std::vector<uint8_t> rgba(size_t(width) * height * 4);
  const double side = std::min(width, height);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      // Dark leaves, gently varied, with each light's edge spread over half its radius.
      const double shade = 0.8 + 0.4 * noise(x, y, 0.2 * side, 51);
      double r = 40 * shade, g = 75 * shade, b = 35 * shade;
      for (const Light& l : lights) {
        const double d = std::hypot(x - l.x * width, y - l.y * height) / (l.r * side);
        const double t = std::clamp((1.25 - d) / 0.5, 0.0, 1.0), weight = t * t * (3 - 2 * t);
        r += (l.colour.r - r) * weight;
        g += (l.colour.g - g) * weight;
        b += (l.colour.b - b) * weight;
      }
      uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
      p[0] = clamp8(r);
      p[1] = clamp8(g);
      p[2] = clamp8(b);
      p[3] = 255;
    }
  return rgba;
}

Scene paste(Subject subject, Placement where, uint32_t width, uint32_t height, std::vector<uint8_t> ground) {
  Scene scene{width, height, std::move(ground), std::vector<uint8_t>(size_t(width) * height, 0)};
  const std::vector<Part> pieces = parts(subject);
  const double size = where.height * height, cx = where.x * width, cy = where.y * height;
  // Every subject lies within a box of 1.6 by 1.1 of its heights around its centre.
  const int x0 = std::max(0, int(cx - 0.8 * size)), x1 = std::min(int(width), int(cx + 0.8 * size) + 1);
  const int y0 = std::max(0, int(cy - 0.55 * size)), y1 = std::min(int(height), int(cy + 0.55 * size) + 1);
  constexpr int kSamples = 3;  // a side: 9 samples a pixel
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      int covered = 0;
      Rgb sum{0, 0, 0};
      for (int sy = 0; sy < kSamples; ++sy)
        for (int sx = 0; sx < kSamples; ++sx) {
          double u = (x + (sx + 0.5) / kSamples - cx) / size, v = (y + (sy + 0.5) / kSamples - cy) / size;
          for (auto part = pieces.rbegin(); part != pieces.rend(); ++part) {
            Hit h = hit(*part, u, v);
            if (!h.inside) continue;
            Rgb c = surface(*part, h, u, v);
            sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b};
            ++covered;
            break;
          }
        }
      if (covered == 0) continue;
      const double share = double(covered) / (kSamples * kSamples);
      // A camera's grain over the subject.
      const double grain = 8 * (unit(x, y, 51) - 0.5);
      uint8_t* p = &scene.rgba[(size_t(y) * width + x) * 4];
      const double colour[3] = {sum.r / covered, sum.g / covered, sum.b / covered};
      for (int k = 0; k < 3; ++k) p[k] = clamp8((colour[k] + grain) * share + p[k] * (1 - share));
      scene.truth[size_t(y) * width + x] = share >= 0.5 ? 1 : 0;
    }
  return scene;
}

namespace {

struct Counts {
  size_t both = 0, either = 0, subject = 0;
};

// Pixels kept (alpha at least 128) and covered by the subject, counted together.
Counts count(const Scene& scene, const std::vector<uint8_t>& cutRGBA) {
  Counts c;
  if (cutRGBA.size() != scene.truth.size() * 4) return c;
  for (size_t i = 0; i < scene.truth.size(); ++i) {
    if (scene.truth[i] == kUnscored) continue;
    bool kept = cutRGBA[i * 4 + 3] >= 128, subject = scene.truth[i] == 1;
    c.both += kept && subject;
    c.either += kept || subject;
    c.subject += subject;
  }
  return c;
}

}  // namespace

void setAside(Scene& scene, const std::vector<std::vector<Share>>& outlines) {
  std::vector<double> crossings;
  for (const auto& outline : outlines)
    for (uint32_t y = 0; y < scene.height; ++y) {
      const double v = (y + 0.5) / scene.height;
      // Where the outline's edges cross this row's centre line; inside between pairs (even-odd).
      crossings.clear();
      for (size_t i = 0, n = outline.size(); i < n; ++i) {
        const Share a = outline[i], b = outline[(i + 1) % n];
        if ((a.y <= v) != (b.y <= v)) crossings.push_back((a.x + (v - a.y) / (b.y - a.y) * (b.x - a.x)) * scene.width);
      }
      std::sort(crossings.begin(), crossings.end());
      for (size_t k = 0; k + 1 < crossings.size(); k += 2) {
        const auto from = uint32_t(std::clamp(std::ceil(crossings[k] - 0.5), 0.0, double(scene.width)));
        const auto to = uint32_t(std::clamp(std::ceil(crossings[k + 1] - 0.5), 0.0, double(scene.width)));
        for (uint32_t x = from; x < to; ++x) {
          uint8_t& t = scene.truth[size_t(y) * scene.width + x];
          if (t == 0) t = kUnscored;
        }
      }
    }
}

double iou(const Scene& scene, const std::vector<uint8_t>& cutRGBA) {
  const Counts c = count(scene, cutRGBA);
  return c.either == 0 ? 0 : double(c.both) / double(c.either);
}

double keptShare(const Scene& scene, const std::vector<uint8_t>& cutRGBA) {
  const Counts c = count(scene, cutRGBA);
  return c.subject == 0 ? 0 : double(c.both) / double(c.subject);
}

}  // namespace vd::test
