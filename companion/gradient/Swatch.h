// Swatches: a drawn gradient turned into the DrawingML gradient of the shape PowerPoint placed.
//
// The placing macro gives its freeform shapes plain fills. Each drawn part with a gradient gets a
// swatch computed from the gradient as drawn (slide points, y down) and the frame of the shape
// that was actually placed; the swatches are written as small named rectangles on one template
// slide, whose fills the add-in copies onto the placed shapes. Everything here is pure.
#pragma once

#include "companion/gradient/Look.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vd::companion::GradTemplate {

// The unrotated box of a placed shape, its rotation about the box's centre (degrees clockwise)
// and its flips.
struct Frame {
  double left = 0, top = 0, width = 0, height = 0;
  double rot = 0;
  bool fh = false, fv = false;
};

// Insets of the tile rectangle from the box's edges, in fractions of its width or height
// (negative values lie outside the box).
struct Tile {
  double l = 0, t = 0, r = 0, b = 0;
};

struct Item {
  std::string name;     // "k" and the drawn part's number: the swatch shape's name
  std::string path;     // "linear", or the DrawingML path kind "circle", "rect" or "shape"
  double fx = 0, fy = 0;   // focus across and down the box, 0…1 (0 for linear swatches)
  std::vector<Stop> stops; // positions 0…1 ascending, colours as six hex digits
  double angle = 0;     // linear direction in degrees, 0 ≤ angle < 360, clockwise from the box's +x
  Tile tile;
};

// The swatch of a drawn gradient on its placed shape; none for an unknown kind, no stops, a
// linear gradient too short or across too thin a box, or numbers that are not finite.
std::optional<Item> item(int part, const Grad& grad, const Frame& frame);
std::optional<Item> linearItem(int part, const Grad& grad, const Frame& frame);

// The computing steps.
double clamp(double x);   // to 0…1; not finite gives 0
std::pair<double, double> local(double x, double y, const Frame& frame);   // slide point → box point
std::pair<double, double> focus(double x, double y, const Frame& frame);   // slide point → box fractions, limited to the box
std::vector<Stop> sorted(std::vector<Stop> stops);    // limited to 0…1, stable by position
std::vector<Stop> pad(std::vector<Stop> stops);       // at least two stops
std::vector<Stop> remap(const std::vector<Stop>& stops, double k);   // positions scaled by k, cut at 1
Stop at(const std::vector<Stop>& stops, double t);                   // the gradient's stop at t
Stop at(const std::vector<Stop>& stops, double t, double pos);       // its colour at t, placed at pos
struct RGB {
  int r = 0, g = 0, b = 0;
};
RGB rgb(std::string_view colour);

}  // namespace vd::companion::GradTemplate
