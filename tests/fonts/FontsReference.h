// What the font tests compare against: HarfBuzz run directly on a font file, and the geometry of
// path data (area and bounds of the flattened outline).
#pragma once

#include "common/Json.h"

#include <hb.h>

#include <string>
#include <vector>

namespace vd::files::test {

struct Geometry {
  double area = 0;  // signed, summed over every contour
  double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
  bool empty() const { return minX > maxX; }
};

// The shape answer to `request`, read back from its JSON text (null when that is not JSON).
Json shaped(const Json& request, bool korvel = false);

// Area and bounds of SVG path data made of M, L, C and Z.
Geometry geometryOf(const std::string& d);

struct ReferenceGlyph {
  unsigned glyph;
  double x, y, advance;  // design units
};

// A font file opened with HarfBuzz on its own, as hb-shape would.
class ReferenceFont {
 public:
  explicit ReferenceFont(const std::string& file);
  ~ReferenceFont();
  ReferenceFont(const ReferenceFont&) = delete;
  ReferenceFont& operator=(const ReferenceFont&) = delete;

  unsigned upem() const { return upem_; }
  double ascender() const;
  double descender() const;  // positive
  // Shapes the text with the direction and script HarfBuzz guesses; glyphs in visual order.
  std::vector<ReferenceGlyph> shape(const std::string& text) const;
  // Geometry of the shaped glyphs at `size` points, y down, baseline at `baseline`.
  Geometry outline(const std::string& text, double size, double baseline) const;
  hb_font_t* font() const { return font_; }

 private:
  hb_face_t* face_;
  hb_font_t* font_;
  unsigned upem_;
};

}  // namespace vd::files::test
