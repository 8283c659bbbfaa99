// The glyph names of PDF text: the Adobe Glyph List and the code -> glyph name tables of the
// simple font encodings. The data is generated (document/pdf/gen/glyph_tables.py) into
// GlyphTables.cpp; an empty name marks a code the encoding leaves unused.
#pragma once

#include <cstddef>

namespace vd::files::glyphs {

struct GlyphEntry {
  const char* name;
  const char* text;  // UTF-8
};

// Sorted by name, byte for byte.
extern const GlyphEntry kGlyphList[];
extern const size_t kGlyphListSize;

extern const char* const kStandardEncoding[256];
extern const char* const kMacRomanEncoding[256];
extern const char* const kWinAnsiEncoding[256];
// The built-in encoding of the Symbol font.
extern const char* const kSymbolEncoding[256];

}  // namespace vd::files::glyphs
