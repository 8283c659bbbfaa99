// One pending run of text glyphs: neighbouring glyphs joined until the run is written as one
// <text> element.
#pragma once

#include "document/pdf/Geometry.h"

#include <memory>
#include <string>
#include <vector>

namespace vd::files {

class PDFFont;

struct TextRun {
  std::vector<std::string> items;  // each visible glyph's text, and " " for gaps
  Point start;                     // page-space origin of the first glyph
  Point end;                       // page-space end of the last glyph's advance
  double size = 0;                 // page-space font size of the first glyph
  double angle = 0;                // page-space baseline direction, radians
  std::shared_ptr<const PDFFont> font;
  std::string fill = "#000000";
  double alpha = 1;
  double track = 0;  // character spacing in thousandths of the font size
};

}  // namespace vd::files
