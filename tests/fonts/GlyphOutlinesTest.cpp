#include "document/services/fonts/GlyphOutlines.h"
#include "document/services/fonts/GlyphPath.h"

#include <gtest/gtest.h>

namespace vd::files {
namespace {

using Fonts::glyphOutline;

TEST(GlyphOutlines, KeptOutlineIsTheDrawnOne) {
  auto face = Fonts::FontFace::byPostScriptName("DejaVuSans");
  ASSERT_TRUE(face);
  const uint32_t g = face->glyphFor(U'g');
  for (double size : {12.0, 12.000000001, 0.5, 300.0}) {
    Fonts::Path path;
    const double scale = size / face->unitsPerEm();
    path.addGlyph(*face, g, Fonts::Affine{scale, 0, 0, -scale, 0, 0});
    auto outline = glyphOutline(*face, size, g);
    EXPECT_EQ(outline->d, "\"" + Fonts::svgD(path) + "\"") << size;
    EXPECT_EQ(outline->elements, path.size()) << size;
    EXPECT_EQ(glyphOutline(*face, size, g), outline) << size;
  }
  EXPECT_NE(glyphOutline(*face, 12, g)->d, glyphOutline(*face, 12, face->glyphFor(U'h'))->d);
}

// Outlines at ever new sizes push out the least recently used ones; one in use all along stays.
TEST(GlyphOutlines, HeldWithinTheirBound) {
  auto face = Fonts::FontFace::byPostScriptName("DejaVuSans");
  ASSERT_TRUE(face);
  const uint32_t g = face->glyphFor(U'@');
  auto used = glyphOutline(*face, 7, g);
  auto left = glyphOutline(*face, 8, g);
  // Twice the bound's worth, counting only the path data of each.
  const size_t enough = 2 * Fonts::kGlyphOutlineBytes / glyphOutline(*face, 1000, g)->d.size();
  for (size_t i = 1; i <= enough; ++i) {
    glyphOutline(*face, 1000 + double(i) / 64, g);
    if (i % 256 == 0) {
      EXPECT_EQ(glyphOutline(*face, 7, g), used) << i;
    }
  }
  auto again = glyphOutline(*face, 8, g);
  EXPECT_NE(again, left);
  EXPECT_EQ(again->d, left->d);
}

}  // namespace
}  // namespace vd::files
