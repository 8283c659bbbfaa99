/*
 * Sorts characters into right-to-left, left-to-right or neither, by code point range and ICU
 * general category.
 */
#include "document/services/fonts/FontScripts.h"

#include <unicode/uchar.h>

namespace vd::files::Fonts {

bool isArabicDigit(char32_t c) { return (c >= 0x0660 && c <= 0x0669) || (c >= 0x06F0 && c <= 0x06F9); }

namespace {

bool inRTL(char32_t c) {
  bool ranged = (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
  return ranged && !isArabicDigit(c);
}

bool inLTR(char32_t c) {
  // Hebrew and Arabic letters are in category L too, so the right-to-left ranges must be ruled out
  // first.
  if (c > 0x10FFFF || inRTL(c)) return false;
  return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_M_MASK)) != 0;
}

}  // namespace

const ScalarSet RTL{inRTL};
const ScalarSet LTR{inLTR};

}  // namespace vd::files::Fonts
