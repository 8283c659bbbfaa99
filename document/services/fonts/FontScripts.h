// The two fixed character sets that tell right-to-left text from left-to-right text. The PDF
// converter orders its text runs with them and the font services pick a line's direction with
// them, so both see one definition.
//
// Digits, punctuation and spaces belong to neither set. The Arabic-Indic and Extended
// Arabic-Indic digits (U+0660..U+0669, U+06F0..U+06F9) lie inside the Arabic block but are left
// out of the right-to-left set: they are digits and keep their left-to-right order inside a
// right-to-left line, as European digits do.
#pragma once

namespace vd::files::Fonts {

// A read-only set of Unicode scalars. Constant-initialised: safe to read from any thread, even
// while statics of other files are still being built.
class ScalarSet {
 public:
  constexpr explicit ScalarSet(bool (*test)(char32_t)) : test_(test) {}
  bool contains(char32_t scalar) const { return test_(scalar); }

 private:
  bool (*test_)(char32_t);
};

// U+0590..U+08FF, U+FB1D..U+FDFF and U+FE70..U+FEFF (Hebrew, Arabic, Syriac, Thaana, NKo,
// Samaritan, Mandaic, the Arabic extensions and presentation forms), without the Arabic digits.
extern const ScalarSet RTL;

// Letters and marks (Unicode general categories L and M) that are not in RTL.
extern const ScalarSet LTR;

// True for the Arabic-Indic and Extended Arabic-Indic digits.
bool isArabicDigit(char32_t scalar);

}  // namespace vd::files::Fonts
