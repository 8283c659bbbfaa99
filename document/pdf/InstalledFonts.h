// What the PDF converter may ask about the fonts installed on this machine: whether a face with
// exactly a given PostScript name exists, and if so its family, weight and style, the glyph it
// uses for a character and the name of a glyph.
//
// The converter does not search the installed fonts itself. The program installs the real lookup (fontconfig and
// HarfBuzz, in the font services) once at start; until then, and in the fuzzers and benchmarks,
// nothing is installed. Lookups may run on several conversion threads at once, so an
// implementation must be safe for concurrent use, and a face it hands out stays valid for the
// whole process.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vd::files {

// One installed face, as the converter sees it.
class InstalledFace {
 public:
  virtual ~InstalledFace() = default;

  // The first family name of the face.
  virtual const std::string& family() const = 0;
  // The face's own weight class rounded to the nearest 100, within 100..900.
  virtual int weight() const = 0;
  // True when the face is slanted (italic or oblique).
  virtual bool italic() const = 0;
  // The glyph number the face uses for a Unicode scalar; 0 when it has none.
  virtual uint32_t glyphFor(char32_t scalar) const = 0;
  // The glyph's name from the face's own tables; empty when it has none.
  virtual std::string glyphName(uint32_t glyph) const = 0;
};

class InstalledFonts {
 public:
  virtual ~InstalledFonts() = default;

  // The face whose PostScript name is exactly `postScriptName`, byte for byte (no case folding,
  // no substitute); null when no TrueType or CFF face has that name.
  virtual std::shared_ptr<const InstalledFace> byPostScriptName(std::string_view postScriptName) const = 0;

  // The process-wide lookup. Answers null for every name until `install` is called.
  static const InstalledFonts& shared();
  // Installs the process-wide lookup; called once at start, before any conversion runs. The
  // lookup must live for the rest of the process.
  static void install(const InstalledFonts& fonts);
};

}  // namespace vd::files
