/*
 * Checks single code points against the sets Fonts::RTL and Fonts::LTR. No row expects a scalar in
 * both sets, and digits, the space and the full stop belong to neither.
 */
#include "document/services/fonts/FontScripts.h"

#include <gtest/gtest.h>

namespace vd::files {
namespace {

TEST(FontScripts, SetsByScalar) {
  // The last row, 0x110000, is one past the highest Unicode code point, so no character literal
  // can express it and a cast makes it; neither set may contain it.
  struct Case {
    char32_t scalar;
    bool rtl;
    bool ltr;
  } cases[] = {
      {U'a', false, true},      {U'\u00E9', false, true},  {U'\u0301', false, true},   // letter, mark
      {U'\u4E2D', false, true}, {U'1', false, false},      {U' ', false, false},
      {U'.', false, false},     {U'\u05D0', true, false},  {U'\u0627', true, false},   // Hebrew, Arabic
      {U'\u064B', true, false}, {U'\u08FF', true, false},  {U'\uFB1D', true, false},
      {U'\uFDD0', true, false}, {U'\uFEFF', true, false},  {U'\uFE70', true, false},
      {U'\u0589', false, false}, {U'\u0900', false, true}, {U'\u0915', false, true},  // edges, Devanagari
      {U'\u0660', false, false}, {U'\u0669', false, false}, {U'\u06F0', false, false}, // Arabic digits
      {U'\u06F9', false, false}, {U'\u066B', true, false},  {U'\U0001D400', false, true},
      {char32_t(0x110000), false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Fonts::RTL.contains(c.scalar), c.rtl) << std::hex << uint32_t(c.scalar);
    EXPECT_EQ(Fonts::LTR.contains(c.scalar), c.ltr) << std::hex << uint32_t(c.scalar);
  }
}

}  // namespace
}  // namespace vd::files
