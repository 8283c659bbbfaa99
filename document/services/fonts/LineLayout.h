// One line of text laid out the way the page expects a typesetter to do it: bidirectional
// reordering (ICU's bidi algorithm with the given base direction, see BidiRuns.h), runs split
// by script, by attributes and by face, each character cluster that the chosen face lacks set
// in the first fallback face that has it, and every run shaped by HarfBuzz at the face's design
// units. Long runs of combining marks are broken up first, as the stream-safe form does
// (StreamSafe.h), so shaping costs time in proportion to the text.
#pragma once

#include "document/services/fonts/Fonts.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace vd::files::Fonts {

// Attributes of a stretch of text.
struct TextStyle {
  Font font;
  // Added after every character cluster. When set (even to 0), the face's pair kerning is off.
  std::optional<double> kern;
  // Added after every character cluster; the face's pair kerning stays.
  double tracking = 0;
};

struct TextPiece {
  std::u16string text;
  TextStyle style;
};

struct PlacedGlyph {
  const FontFace* face;  // faces live for the whole process
  double size;
  uint32_t glyph;
  double x, y;     // origin from the line's start, points; y up
  double advance;  // points, extra spacing included
  uint32_t index;  // UTF-16 index in the line's text of the first character it was made from
  bool blank;      // a control character the face has no glyph for: nothing to draw
};

struct LaidLine {
  std::u16string text;  // the pieces' text joined
  double width = 0;     // sum of all advances, trailing spaces included
  std::vector<PlacedGlyph> glyphs;  // left to right, as the runs are placed
};

// Lines longer than this many UTF-16 code units are cut there (at a character boundary).
inline constexpr size_t kMaxLineUnits = size_t(1) << 18;

// The text cut to kMaxLineUnits code units, never inside a surrogate pair.
void cutLine(std::u16string& text);

LaidLine layOut(const std::vector<TextPiece>& pieces, bool rtl);

// Where each character cluster (extended grapheme cluster) of the text ends, in order; the last
// is the text's length. Empty for an empty text.
std::vector<size_t> clusterEnds(const std::u16string& text);

// UTF-8 to UTF-16; invalid sequences become U+FFFD.
std::u16string utf16(std::string_view text);

}  // namespace vd::files::Fonts
