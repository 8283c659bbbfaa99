#include "companion/gradient/Swatch.h"

#include "common/Text.h"
#include "companion/gradient/Format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

namespace vd::companion::GradTemplate {

namespace {

constexpr double kMinSide = 0.001;        // smallest box side used in divisions (points)
constexpr double kMinLinear = 0.01;       // shortest gradient vector and thinnest span (points)
constexpr double kInnerLow = 0.0001, kInnerHigh = 0.9999;
constexpr double kMinReach = 1e-9;        // smallest focus-to-corner distance for rescaling
constexpr double kMinRadius = 1e-6;       // smallest drawn radius for rescaling
constexpr double kSameSpot = 1e-12;       // a segment this narrow takes its end colour (two-argument at)
constexpr double kMinSegment = 1e-9;      // narrowest segment divided by (three-argument at)
constexpr double kPastEnd = 1.000000001;  // rescaled positions above this are cut

// The shape's rotation and flips undone around the box's centre.
std::pair<double, double> unturned(double x, double y, const Frame& f) {
  double theta = f.rot * std::numbers::pi / 180;
  double s = std::sin(theta), c = std::cos(theta);
  double dx = x - (f.left + f.width / 2), dy = y - (f.top + f.height / 2);
  double lx = c * dx + s * dy, ly = c * dy - s * dx;
  return {f.fh ? -lx : lx, f.fv ? -ly : ly};
}

std::string hexByte(long value) {
  static constexpr char digits[] = "0123456789ABCDEF";
  return {digits[(value >> 4) & 15], digits[value & 15]};
}

// A channel of a colour text for the three-argument `at`: after removing every "#", the two
// characters at 2k as a hex number; 0 for a text under six characters or digits that do not read.
int channel(std::string_view colour, int k) {
  std::string text = replaceAll(colour, "#", "");
  if (countChars(text) < 6) return 0;
  std::string head = prefixChars(text, size_t(2 * k));
  std::string pair = prefixChars(std::string_view(text).substr(head.size()), 2);
  unsigned value = 0;   // unsigned: a "-" is no digit
  auto [end, ec] = std::from_chars(pair.data(), pair.data() + pair.size(), value, 16);
  return ec == std::errc() && end == pair.data() + pair.size() && pair.size() == 2 ? int(value) : 0;
}

bool finite(const Grad& g, const Frame& f) {
  for (double v : {g.ax, g.ay, g.bx, g.by, f.left, f.top, f.width, f.height, f.rot})
    if (!std::isfinite(v)) return false;
  return true;
}

// A swatch computed from finite values can still overflow on its way; such a one is dropped.
std::optional<Item> ifFinite(Item item) {
  for (double v : {item.fx, item.fy, item.angle, item.tile.l, item.tile.t, item.tile.r, item.tile.b})
    if (!std::isfinite(v)) return std::nullopt;
  return item;
}

}  // namespace

double clamp(double x) {
  if (!std::isfinite(x) || x <= 0) return 0;
  return x > 1 ? 1 : x;
}

std::pair<double, double> local(double x, double y, const Frame& frame) {
  auto [lx, ly] = unturned(x, y, frame);
  return {lx + frame.width / 2, ly + frame.height / 2};
}

std::pair<double, double> focus(double x, double y, const Frame& frame) {
  auto [lx, ly] = unturned(x, y, frame);
  double w = std::max(kMinSide, frame.width), h = std::max(kMinSide, frame.height);
  return {clamp((w / 2 + lx) / w), clamp((h / 2 + ly) / h)};
}

std::vector<Stop> sorted(std::vector<Stop> stops) {
  for (Stop& s : stops) s = {clamp(s.pos), hex(s.rgb), clamp(s.alpha)};
  std::stable_sort(stops.begin(), stops.end(), [](const Stop& a, const Stop& b) { return a.pos < b.pos; });
  return stops;
}

RGB rgb(std::string_view colour) {
  std::string digits = hex(colour);
  unsigned v = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), v, 16);
  return {int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF)};
}

Stop at(const std::vector<Stop>& stops, double t) {
  if (stops.empty()) return {t, "000000", 1};
  const Stop& first = stops.front();
  const Stop& last = stops.back();
  if (t <= first.pos) return {t, first.rgb, first.alpha};
  if (t >= last.pos || stops.size() == 1) return {t, last.rgb, last.alpha};
  for (size_t i = 0; i + 1 < stops.size(); ++i) {
    const Stop& a = stops[i];
    const Stop& b = stops[i + 1];
    if (!(a.pos <= t && t <= b.pos)) continue;
    double f = b.pos - a.pos > kSameSpot ? (t - a.pos) / (b.pos - a.pos) : 1;
    RGB ca = rgb(a.rgb), cb = rgb(b.rgb);
    auto mix = [f](int x, int y) { return hexByte(std::lround(x + (y - x) * f)); };
    return {t, mix(ca.r, cb.r) + mix(ca.g, cb.g) + mix(ca.b, cb.b), a.alpha + (b.alpha - a.alpha) * f};
  }
  return {t, last.rgb, last.alpha};
}

Stop at(const std::vector<Stop>& stops, double t, double pos) {
  if (stops.empty()) return {pos, "000000", 1};
  const Stop& first = stops.front();
  const Stop& last = stops.back();
  if (t <= first.pos) return {pos, first.rgb, first.alpha};
  if (t >= last.pos || stops.size() == 1) return {pos, last.rgb, last.alpha};
  size_t i = 1;
  while (i < stops.size() && !(t <= stops[i].pos)) ++i;
  if (i == stops.size()) return {pos, last.rgb, last.alpha};
  const Stop& a = stops[i - 1];
  const Stop& b = stops[i];
  double f = (t - a.pos) / std::max(kMinSegment, b.pos - a.pos);
  std::string colour;
  for (int k = 0; k < 3; ++k) {
    int x = channel(a.rgb, k), y = channel(b.rgb, k);
    colour += hexByte(std::lround(x + (y - x) * f));
  }
  return {pos, colour, a.alpha + f * (b.alpha - a.alpha)};
}

std::vector<Stop> remap(const std::vector<Stop>& stops, double k) {
  if (stops.empty()) return stops;
  std::vector<Stop> out;
  for (const Stop& s : stops)
    if (s.pos * k <= kPastEnd) out.push_back({std::min(1.0, s.pos * k), s.rgb, s.alpha});
  if (stops.back().pos * k > kPastEnd) {
    Stop end = at(stops, 1 / k);
    end.pos = 1;
    out.push_back(end);
  }
  return out;
}

std::vector<Stop> pad(std::vector<Stop> stops) {
  if (stops.size() >= 2) return stops;
  Stop only = stops.empty() ? Stop{0, "000000", 1} : stops.front();
  return {{0, only.rgb, only.alpha}, {1, only.rgb, only.alpha}};
}

std::optional<Item> item(int part, const Grad& grad, const Frame& frame) {
  std::string kind = upperASCII(grad.type);
  std::string path = kind == "R" ? "circle" : kind == "X" ? "rect" : kind == "P" ? "shape" : kind == "L" ? "linear" : "";
  if (path.empty() || grad.stops.empty()) return std::nullopt;
  if (path == "linear") return linearItem(part, grad, frame);
  if (!finite(grad, frame)) return std::nullopt;

  auto [fx, fy] = focus(grad.ax, grad.ay, frame);
  std::vector<Stop> stops = sorted(grad.stops);
  double w = std::max(kMinSide, frame.width), h = std::max(kMinSide, frame.height);
  double focusX = fx * w, focusY = fy * h;
  double reachX = std::max(focusX, w - focusX), reachY = std::max(focusY, h - focusY);
  double farCorner = std::hypot(reachX, reachY);
  double drawn = std::hypot(grad.bx - grad.ax, grad.by - grad.ay);
  if (farCorner > kMinReach && drawn > kMinRadius) stops = remap(stops, drawn / farCorner);
  // The side nearer the focus is pushed out so that the focus is the centre of the tile.
  Tile tile{(focusX - reachX) / w, (focusY - reachY) / h, (w - focusX - reachX) / w, (h - focusY - reachY) / h};
  return ifFinite({"k" + std::to_string(part), path, fx, fy, pad(std::move(stops)), 0, tile});
}

std::optional<Item> linearItem(int part, const Grad& grad, const Frame& frame) {
  if (!finite(grad, frame)) return std::nullopt;
  double w = std::max(kMinSide, frame.width), h = std::max(kMinSide, frame.height);
  auto [ax, ay] = local(grad.ax, grad.ay, frame);
  auto [bx, by] = local(grad.bx, grad.by, frame);
  double dx = bx - ax, dy = by - ay;
  double length = std::hypot(dx, dy);
  if (!(length > kMinLinear)) return std::nullopt;
  double ux = dx / length, uy = dy / length;
  double mn = INFINITY, mx = -INFINITY;
  const std::pair<double, double> corners[] = {{0, 0}, {w, 0}, {0, h}, {w, h}};
  for (auto [cx, cy] : corners) {
    double p = (cx - ax) * ux + (cy - ay) * uy;
    mn = std::min(mn, p);
    mx = std::max(mx, p);
  }
  double span = mx - mn;
  if (!(span > kMinLinear)) return std::nullopt;

  std::vector<Stop> s = sorted(grad.stops);
  std::vector<Stop> stops{at(s, mn / length, 0)};
  for (const Stop& stop : s) {
    double q = (stop.pos * length - mn) / span;
    if (q > kInnerLow && q < kInnerHigh) stops.push_back({q, stop.rgb, stop.alpha});
  }
  stops.push_back(at(s, mx / length, 1));

  double angle = std::atan2(uy, ux) * 180 / std::numbers::pi;
  while (angle < 0) angle += 360;
  angle = std::fmod(angle, 360);
  return ifFinite({"k" + std::to_string(part), "linear", 0, 0, std::move(stops), angle, {}});
}

}  // namespace vd::companion::GradTemplate
