/*
 * Looks up faces through the InstalledFonts interface and checks their family, weight, slant,
 * character mapping and glyph names. Lookup is by exact PostScript name, and repeated lookups
 * share one open face.
 */
#include "document/services/fonts/FontFace.h"

#include <gtest/gtest.h>

#include <vector>

namespace vd::files {
namespace {

// What PDF conversion learns about an installed face, by exact PostScript name only.
TEST(InstalledFonts, FactsByExactName) {
  const InstalledFonts& fonts = Fonts::installedFonts();
  struct Case { std::string ps, family; int weight; bool italic; } cases[] = {
      {"DejaVuSans", "DejaVu Sans", 400, false},
      {"DejaVuSans-BoldOblique", "DejaVu Sans", 700, true},
      {"Cantarell-Thin", "Cantarell", 100, false},
      {"Amiri-Slanted", "Amiri", 400, true},
  };
  for (const auto& c : cases) {
    auto face = fonts.byPostScriptName(c.ps);
    ASSERT_TRUE(face) << c.ps;
    EXPECT_EQ(face->family(), c.family) << c.ps;
    EXPECT_EQ(face->weight(), c.weight) << c.ps;
    EXPECT_EQ(face->italic(), c.italic) << c.ps;
    // Compares the handles themselves, so an equal but separately opened face would fail.
    EXPECT_EQ(fonts.byPostScriptName(c.ps), face) << "one open face per file";
  }
  // The explicit length of 11 keeps the trailing NUL in the string, which proves the name is not
  // cut off at it.
  for (const std::string& name : std::vector<std::string>{"dejavusans", "DejaVu Sans", "DejaVuSans:bold", std::string("DejaVuSans\0", 11), ""})
    EXPECT_FALSE(fonts.byPostScriptName(name)) << name;

  auto dejavu = fonts.byPostScriptName("DejaVuSans");
  uint32_t a = dejavu->glyphFor(U'a');
  EXPECT_NE(a, 0u);
  EXPECT_EQ(dejavu->glyphName(a), "a");
  // A character the face does not map gives glyph 0, the missing-glyph slot.
  EXPECT_EQ(dejavu->glyphFor(U'\U0010FFFD'), 0u);
  auto cantarell = fonts.byPostScriptName("Cantarell-Regular");
  // CFF fonts keep glyph names differently from TrueType ones, hence a second face.
  EXPECT_EQ(cantarell->glyphName(cantarell->glyphFor(U'A')), "A") << "CFF glyph names";
}

}  // namespace
}  // namespace vd::files
