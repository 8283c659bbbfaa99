// One pending run of text glyphs: neighbouring glyphs joined until the run is written as one
// <text> element. Its items are in drawing order, which is the reading order of a leftward run.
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
  int glyphs = 0;    // visible glyphs joined so far
  // Drawn leftward, glyph after glyph in reading order (right-to-left text as cairo writes it):
  // `head` is where the next glyph must end, the left edge of the run so far, and `right` the end
  // of the first glyph. `forward` marks a number or word drawn left to right inside such a run,
  // whose glyphs continue from `end`.
  bool leftward = false;
  Point head;
  Point right;
  bool forward = false;
};

}  // namespace vd::files
