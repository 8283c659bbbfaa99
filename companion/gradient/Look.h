// The style of one drawn part, read from the style tokens at the head of its path text.
//
// The page sends a drawing as one path text whose drawn parts are separated by ";". Each part
// starts with style tokens and goes on with its path data from the first "M" or "m" token. The
// add-in reads the whole text; the companion reads only the style tokens, to learn which placed
// shapes need a gradient template and which line each one gets.
//
// Tokens: "S stroke width fill", "O fillOpacity strokeOpacity", "G type ax ay bx by n" followed by
// n stops of "colour position opacity", "K group", "R ref", "L lookFrom", and "T" with seven
// tokens that are skipped. Anything else is ignored; a later token replaces an earlier one.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vd::companion::GradTemplate {

struct Stop {
  double pos = 0;     // 0…1 along the gradient (positions above 1 were percentages)
  std::string rgb;    // six upper-case hex digits
  double alpha = 1;
};

struct Grad {
  std::string type;   // upper-case kind letter: L linear, R circle, X rectangle, P shape; "" when missing
  double ax = 0, ay = 0;   // start or centre, slide points
  double bx = 0, by = 0;   // end or a point on the radius, slide points
  std::vector<Stop> stops;
};

struct Look {
  // A token with a missing argument leaves "" (present), which is not the same as none.
  std::optional<std::string> stroke;
  std::optional<std::string> width;
  std::optional<std::string> fill;
  double fillOpacity = 1;
  double strokeOpacity = 1;
  std::optional<Grad> grad;
  std::optional<std::string> group;
  std::optional<std::string> ref;
  std::optional<std::string> lookFrom;

  Look() = default;
  // Reads the style tokens of one drawn part; malformed tokens only leave fields as they were.
  explicit Look(std::string_view part);

  // The line the add-in gives the placed shape, in one of four forms: "#RRGGBB:width:opacity"
  // from the look's own stroke, the same from the page's stroke with opacity 1, "none", or "-"
  // for a look taken from another shape (the add-in settles its line).
  std::string lineSpec(std::string_view pageStroke, std::string_view pageWidth) const;
};

}  // namespace vd::companion::GradTemplate
