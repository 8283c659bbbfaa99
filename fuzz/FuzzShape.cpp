// Lays out a line as /shape and /outline do, in DejaVu Sans (with its fallbacks), from text made
// of runs: each five bytes of input give a scalar (three bytes) and how many times it repeats (two
// bytes), so runs of tens of thousands of marks are a few bytes away. The first byte sets the
// direction and the kind of spacing. The layout must take time in proportion to the text (the
// time limit per input catches a square), the stream-safe form must hold, and every glyph must
// point into the text given.
#include <cstddef>
#include <cstdint>
#include <string>

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include "document/services/fonts/FontFace.h"
#include "document/services/fonts/LineLayout.h"
#include "document/services/fonts/StreamSafe.h"

namespace {

std::u16string textOf(const uint8_t* data, size_t size) {
  std::u16string text;
  for (size_t at = 0; at + 5 <= size && text.size() < vd::files::Fonts::kMaxLineUnits; at += 5) {
    char32_t scalar = char32_t(data[at] << 16 | data[at + 1] << 8 | data[at + 2]) % 0x110000;
    size_t count = size_t(data[at + 3] << 8 | data[at + 4]);
    UChar units[2];
    int32_t length = 0;
    UBool failed = false;
    U16_APPEND(units, length, 2, UChar32(scalar), failed);
    for (size_t i = 0; i < count && text.size() + size_t(length) <= vd::files::Fonts::kMaxLineUnits; ++i)
      text.append(reinterpret_cast<const char16_t*>(units), size_t(length));
  }
  return text;
}

// More than kMaxNonStarters code points of a non-zero combining class in a row.
bool longRun(const std::u16string& text) {
  size_t run = 0;
  for (size_t i = 0; i < text.size();) {
    UChar32 c;
    U16_NEXT(text.data(), i, text.size(), c);
    run = u_getCombiningClass(c) != 0 ? run + 1 : 0;
    if (run > vd::files::Fonts::kMaxNonStarters) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace Fonts = vd::files::Fonts;
  static const auto face = Fonts::FontFace::byPostScriptName("DejaVuSans");
  if (!face || size < 1) return 0;
  std::u16string text = textOf(data + 1, size - 1);

  auto safe = Fonts::streamSafe(text);
  if (longRun(safe.text) || safe.text.size() != text.size() + safe.joiners.size()) __builtin_trap();
  for (size_t k = 0; k < safe.text.size(); ++k) {
    size_t given = safe.original(k);
    if (given >= text.size() || (safe.text[k] != text[given] && safe.text[k] != u'\u034F')) __builtin_trap();
  }

  Fonts::TextStyle style{Fonts::Font{face, 12}, std::nullopt, 0};
  if (data[0] & 2) style.kern = 0.5;
  if (data[0] & 4) style.tracking = 0.25;
  Fonts::LaidLine line = Fonts::layOut({Fonts::TextPiece{text, style}}, data[0] & 1);
  if (line.text != text) __builtin_trap();
  for (const auto& glyph : line.glyphs)
    if (glyph.index >= text.size()) __builtin_trap();
  return 0;
}
