// Reading the geometry text of the add-in's measuring macros and of the drawing links.
#include "companion/layer/Geom.h"

#include "common/Numbers.h"
#include "common/Text.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace vd::companion {

namespace {

// The numeric pieces in order. A piece that reads as infinity or not-a-number is kept so that
// it rejects the text; a piece with a line break in it is no number at all.
std::vector<double> numbers(std::string_view text) {
  std::vector<double> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find_first_of(",|", start);
    if (end == std::string_view::npos) end = text.size();
    if (auto value = parseFloatLiteral(trimSpaces(text.substr(start, end - start))))
      out.push_back(*value);
    start = end + 1;
  }
  return out;
}

// A whole slide id; one beyond the 64-bit range counts as not reported.
int64_t slideIdFrom(double value) {
  constexpr double limit = 9223372036854775808.0;  // 2^63
  if (!(value >= -limit && value < limit)) return 0;
  return static_cast<int64_t>(std::trunc(value));
}

// Backing scale factors above 1, each once, largest first.
std::vector<double> pixelFactors(std::span<const double> screenScales) {
  std::vector<double> out;
  for (double s : screenScales)
    if (s > 1.01 && std::find(out.begin(), out.end(), s) == out.end()) out.push_back(s);
  std::sort(out.begin(), out.end(), std::greater<>());
  return out;
}

// The pixel factor implied by the zoom: the raw width against the slide's width at that zoom.
std::optional<double> zoomFactor(double rawWidth, double slideW, double zoom) {
  double ratio = rawWidth / (slideW * zoom / 100);
  for (double factor : {1.0, 2.0, 3.0})
    if (std::abs(ratio / factor - 1) < 0.12) return factor;
  return std::nullopt;
}

struct Placed {
  Rect rect;
  std::string_view note;
};

// Where the slide is, from its raw corners (step by step as the measuring macros need it).
std::optional<Placed> place(const Rect& raw, double slideW, double slideH, double zoom,
                            std::span<const double> screenScales, std::optional<Rect> window) {
  const bool usable = raw.width > 1 && raw.height > 1;
  if (usable && zoom > 0) {
    if (auto factor = zoomFactor(raw.width, slideW, zoom))
      return Placed{raw.scaledDown(*factor), *factor == 1 ? Geom::reported : Geom::converted};
  }
  if (!window) {
    if (raw.width > 1) return Placed{raw, Geom::reported};
    return std::nullopt;
  }
  const Rect grown = window->outset(4);
  if (usable) {
    if (grown.contains(raw) && raw.width > 50) return Placed{raw, Geom::reported};
    for (double factor : pixelFactors(screenScales)) {
      Rect points = raw.scaledDown(factor);
      if (grown.contains(points) && points.width > 50) return Placed{points, Geom::converted};
    }
  }
  const double s = zoom > 0 ? zoom / 100 : 1;
  const Size size{slideW * s, slideH * s};
  return Placed{Rect::of({window->midX() - size.width / 2 + 60, window->midY() - size.height / 2 + 40}, size),
                Geom::estimated};
}

}  // namespace

std::optional<Geom> Geom::from(std::string_view text, std::span<const double> screenScales,
                               std::optional<Rect> pptWindow) {
  const std::vector<double> n = numbers(text);
  if (n.size() < 6 || !(n[0] > 0) || !(n[1] > 0)) return std::nullopt;
  if (!std::all_of(n.begin(), n.end(), [](double v) { return std::isfinite(v); })) return std::nullopt;

  Geom g;
  g.slideW = n[0];
  g.slideH = n[1];
  g.zoom = n.size() > 6 ? n[6] : 0;
  const Rect raw = Rect::spanning({n[2], n[3]}, {n[4], n[5]});
  auto placed = place(raw, g.slideW, g.slideH, g.zoom, screenScales, pptWindow);
  if (!placed) return std::nullopt;
  g.rect = placed->rect;
  g.note = placed->note;

  if (n.size() >= 11 && n[9] > 50 && n[10] > 50) g.window = Rect{n[7], n[8], n[9], n[10]};
  if (n.size() >= 12) g.slideID = slideIdFrom(n[11]);
  if (n.size() >= 13) g.fit = n[12] != 0;
  if (n.size() >= 14 && n[13] > 0) g.split = n[13];
  return g;
}

}  // namespace vd::companion
