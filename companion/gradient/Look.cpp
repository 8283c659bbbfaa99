#include "companion/gradient/Look.h"

#include "common/Text.h"
#include "companion/gradient/Format.h"
#include "companion/gradient/StyleTokens.h"

#include <cmath>

namespace vd::companion::GradTemplate {

namespace {

class Reader {
 public:
  explicit Reader(std::string_view part) : tokens_(styleTokens(part)) {}

  size_t size() const { return tokens_.size(); }
  bool has(size_t i) const { return i < tokens_.size(); }
  std::string_view at(size_t i) const { return tokens_[i]; }
  std::string text(size_t i) const { return has(i) ? std::string(tokens_[i]) : std::string(); }
  std::optional<double> value(size_t i) const { return has(i) ? number(tokens_[i]) : std::nullopt; }

 private:
  std::vector<std::string_view> tokens_;
};

// Reads "G" at i; answers the gradient and the index after its last stop.
std::pair<Grad, size_t> readGradient(const Reader& r, size_t i) {
  Grad g;
  g.type = upperASCII(r.text(i + 1));
  g.ax = r.value(i + 2).value_or(0);
  g.ay = r.value(i + 3).value_or(0);
  g.bx = r.value(i + 4).value_or(0);
  g.by = r.value(i + 5).value_or(0);
  // Kept as a double: a count beyond any integer only means "read while stops remain".
  double count = std::trunc(r.value(i + 6).value_or(0));
  size_t j = i + 7;
  // Only an upper-case "M" ends the stop list early; "m" may be read as a colour.
  while (double(g.stops.size()) < count && r.has(j + 2) && r.at(j) != "M") {
    g.stops.push_back({r.value(j + 1).value_or(0), hex(r.at(j)), r.value(j + 2).value_or(1)});
    j += 3;
  }
  bool percentages = false;
  for (const Stop& s : g.stops) percentages = percentages || s.pos > 1.0001;
  if (percentages)
    for (Stop& s : g.stops) s.pos /= 100;
  return {std::move(g), j};
}

// The tab- and line-separated template lines carry the width: it must not add lines of its own.
std::string widthText(std::string_view width) {
  std::string out;
  for (char c : width)
    if (c != '\t' && c != '\r' && c != '\n') out += c;
  return out;
}

bool drawsLine(std::string_view stroke) { return !stroke.empty() && lowerASCII(stroke) != "none"; }

}  // namespace

Look::Look(std::string_view part) {
  Reader r(part);
  size_t i = 0;
  while (i < r.size()) {
    std::string_view token = r.at(i);
    if (token == "M" || token == "m") break;
    if (token == "S") {
      stroke = r.text(i + 1);
      width = r.text(i + 2);
      fill = r.text(i + 3);
      i += 4;
    } else if (token == "O") {
      fillOpacity = r.value(i + 1).value_or(1);
      strokeOpacity = r.value(i + 2).value_or(1);
      i += 3;
    } else if (token == "G") {
      auto [g, next] = readGradient(r, i);
      grad = std::move(g);
      i = next;
    } else if (token == "K" || token == "R" || token == "L") {
      auto& field = token == "K" ? group : token == "R" ? ref : lookFrom;
      field = r.text(i + 1);
      i += 2;
    } else if (token == "T") {
      i += 8;
    } else {
      i += 1;
    }
  }
}

std::string Look::lineSpec(std::string_view pageStroke, std::string_view pageWidth) const {
  if (stroke) {
    if (!drawsLine(*stroke)) return "none";
    return "#" + hex(*stroke) + ":" + widthText(width.value_or("1")) + ":" + fmt(strokeOpacity);
  }
  if (ref || lookFrom) return "-";
  if (!drawsLine(pageStroke)) return "none";
  return "#" + hex(pageStroke) + ":" + widthText(pageWidth) + ":1";
}

}  // namespace vd::companion::GradTemplate
