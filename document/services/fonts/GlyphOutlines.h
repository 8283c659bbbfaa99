// Path data of single glyphs at a size, as the shape answer writes them, kept for the glyphs
// drawn most recently up to a bound in bytes. Text repeats its glyphs line after line, and
// drawing an outline and writing its numbers costs far more than shaping the line.
#pragma once

#include "document/services/fonts/FontFace.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace vd::files::Fonts {

struct GlyphOutline {
  std::string d;    // svgD of the glyph, y down, origin on the baseline, as a JSON string
  size_t elements;  // path elements it was made of
};

// Bytes of path data kept at most, entries' bookkeeping included.
inline constexpr size_t kGlyphOutlineBytes = size_t(4) << 20;

// The outline of `glyph` of `face` at `size` points. Safe to call from several threads at once;
// the face must live for the whole process, as every opened face does.
std::shared_ptr<const GlyphOutline> glyphOutline(const FontFace& face, double size, uint32_t glyph);

}  // namespace vd::files::Fonts
