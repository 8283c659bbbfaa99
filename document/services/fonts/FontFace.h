// Installed faces opened with HarfBuzz, shared by the whole process.
//
// A face is opened once per file and index and then kept for the life of the process (its file
// is mapped, not read), so every lookup after the first costs a map search. Faces are immutable
// and safe to use from several threads at once. Each one also serves the PDF converter through
// the InstalledFace seam.
#pragma once

#include "document/pdf/InstalledFonts.h"
#include "document/services/fonts/FontCatalog.h"

#include <hb.h>

#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

namespace vd::files::Fonts {

// Receives a glyph outline element by element, the way hb-draw hands it out.
class OutlineSink {
 public:
  virtual ~OutlineSink() = default;
  virtual void moveTo(double x, double y) = 0;
  virtual void lineTo(double x, double y) = 0;
  virtual void quadTo(double cx, double cy, double x, double y) = 0;
  virtual void cubicTo(double c1x, double c1y, double c2x, double c2y, double x, double y) = 0;
  virtual void close() = 0;
};

class FontFace final : public InstalledFace {
 public:
  // The open face of these facts, the same object for the same file and index every time; null
  // when the file cannot be read as a font.
  static std::shared_ptr<const FontFace> open(const FaceFacts& facts);
  // The face whose PostScript name is exactly `name`; null when there is none. A name once found
  // is remembered; a name not found is looked up again next time.
  static std::shared_ptr<const FontFace> byPostScriptName(std::string_view name);

  ~FontFace() override;
  FontFace(const FontFace&) = delete;
  FontFace& operator=(const FontFace&) = delete;

  const FaceFacts& facts() const { return facts_; }
  hb_face_t* hbFace() const { return face_; }
  // Scaled to the face's design units, so that shaping positions come out exact.
  hb_font_t* hbFont() const { return font_; }
  unsigned unitsPerEm() const { return upem_; }
  // Ascender above and descender below the baseline, both positive, in design units.
  double ascender() const { return ascender_; }
  double descender() const { return descender_; }
  bool covers(char32_t scalar) const;

  // Outline of one glyph in design units, y up, origin on the baseline.
  void draw(uint32_t glyph, OutlineSink& sink) const;

  // Where characters that this face lacks are looked for, in order (computed on first use).
  const std::vector<std::shared_ptr<const FontFace>>& fallbacks() const;

  const std::string& family() const override { return facts_.family; }
  int weight() const override;
  bool italic() const override { return facts_.italic; }
  uint32_t glyphFor(char32_t scalar) const override;
  std::string glyphName(uint32_t glyph) const override;

 private:
  FontFace(FaceFacts facts, hb_face_t* face, hb_font_t* font);

  FaceFacts facts_;
  hb_face_t* face_;
  hb_font_t* font_;
  unsigned upem_;
  double ascender_ = 0;
  double descender_ = 0;
  mutable std::once_flag fallbacksOnce_;
  mutable std::vector<std::shared_ptr<const FontFace>> fallbacks_;
};

// The lookup the PDF converter asks, answered from the faces above.
const InstalledFonts& installedFonts();

}  // namespace vd::files::Fonts
