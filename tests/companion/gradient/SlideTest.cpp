/*
 * Checks the slide text that slideXML builds from a list of swatches: byte for byte against a
 * golden slide, through xmllint for well-formed XML, and by picking ids and offsets back out with
 * a regular expression. The golden test pins the whole markup, while the later tests build small
 * lists of their own for the grid, the dropping of non-finite swatches and the angle units.
 * Lengths in the expected text are in EMU, 12700 to the point, so a swatch of 635000 is 50 points
 * wide. A change to the markup can break both the golden slide and the pattern in placed.
 */
#include "Tools.h"
#include "companion/gradient/SlideXML.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <regex>

namespace vd::companion::GradTemplate {
namespace {

// The golden slide is broken over source lines for reading, but the expected bytes have no such
// breaks. Only line feeds go: the space that starts each xmlns line stays and separates the
// attributes. The declaration is joined on afterwards, so its own line end survives.
std::string withoutLineFeeds(std::string text) {
  std::erase(text, '\n');
  return text;
}

const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";

// One swatch of every kind, with the alpha, clamping, padding, tile and escaping rules.
const std::vector<Item> kEveryKind = {
    {"k1", "linear", 0, 0, {{0, "ff0000", 1}, {0.5, "#0f0", 0.5}, {1, "0000FF", 1}}, 45, {}},
    {"k2", "circle", 0.5, 0.5, {{0, "FFFFFF", 1}, {1.2, "000000", -0.2}}, 0, {}},
    {"k3", "rect", -4, 0.25, {{0.3, "123456", 1.5}}, 0, {-1, 0, 0, -0.5}},
    {"k<4&\"x\">", "shape", 1, 0.333333, {{0, "AAAAAA", 0.333333}, {1, "BBBBBB", 0.999995}}, 0, {0, -0.123456, 0, 0}},
    {"k5", "bogus", 0.5, 0.5, {}, 0, {}},
    {"k6", "linear", 0, 0, {{1, "zzz", 1}, {0, "FFFFFF", 1}}, 359.9999999, {}},
};

// At 60000 to the degree, k1's 45 becomes 2700000, and k6's 359.9999999 rounds to a full turn,
// written as 0. k2's position 1.2 and alpha -0.2 are clamped to 100000 and 0. k3's only stop is
// written at both ends; k5, with no stops, gets two black ones and falls back to a circle. In the
// fourth swatch the focus 0.333333 gives t 33333 and b 66667, and alpha 0.999995 rounds to full,
// so no alpha element is written. k6's colour zzz becomes black and its stops keep their given
// order.
const std::string kEveryKindSlide = kDeclaration + withoutLineFeeds(R"(<p:sld
 xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"
 xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"
 xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"><p:cSld><p:spTree>
<p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>
<p:sp><p:nvSpPr><p:cNvPr id="2" name="k1"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr>
<a:xfrm><a:off x="127000" y="127000"/><a:ext cx="635000" cy="635000"/></a:xfrm>
<a:prstGeom prst="rect"><a:avLst/></a:prstGeom><a:gradFill rotWithShape="1"><a:gsLst>
<a:gs pos="0"><a:srgbClr val="FF0000"></a:srgbClr></a:gs>
<a:gs pos="50000"><a:srgbClr val="00FF00"><a:alpha val="50000"/></a:srgbClr></a:gs>
<a:gs pos="100000"><a:srgbClr val="0000FF"></a:srgbClr></a:gs>
</a:gsLst><a:lin ang="2700000" scaled="0"/><a:tileRect/></a:gradFill><a:ln><a:noFill/></a:ln></p:spPr></p:sp>
<p:sp><p:nvSpPr><p:cNvPr id="3" name="k2"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr>
<a:xfrm><a:off x="863600" y="127000"/><a:ext cx="635000" cy="635000"/></a:xfrm>
<a:prstGeom prst="rect"><a:avLst/></a:prstGeom><a:gradFill rotWithShape="1"><a:gsLst>
<a:gs pos="0"><a:srgbClr val="FFFFFF"></a:srgbClr></a:gs>
<a:gs pos="100000"><a:srgbClr val="000000"><a:alpha val="0"/></a:srgbClr></a:gs>
</a:gsLst><a:path path="circle"><a:fillToRect l="50000" t="50000" r="50000" b="50000"/></a:path>
<a:tileRect/></a:gradFill><a:ln><a:noFill/></a:ln></p:spPr></p:sp>
<p:sp><p:nvSpPr><p:cNvPr id="4" name="k3"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr>
<a:xfrm><a:off x="1600200" y="127000"/><a:ext cx="635000" cy="635000"/></a:xfrm>
<a:prstGeom prst="rect"><a:avLst/></a:prstGeom><a:gradFill rotWithShape="1"><a:gsLst>
<a:gs pos="0"><a:srgbClr val="123456"></a:srgbClr></a:gs>
<a:gs pos="100000"><a:srgbClr val="123456"></a:srgbClr></a:gs>
</a:gsLst><a:path path="rect"><a:fillToRect l="0" t="25000" r="100000" b="75000"/></a:path>
<a:tileRect l="-100000" b="-50000"/></a:gradFill><a:ln><a:noFill/></a:ln></p:spPr></p:sp>
<p:sp><p:nvSpPr><p:cNvPr id="5" name="k&lt;4&amp;&quot;x&quot;&gt;"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr>
<a:xfrm><a:off x="2336800" y="127000"/><a:ext cx="635000" cy="635000"/></a:xfrm>
<a:prstGeom prst="rect"><a:avLst/></a:prstGeom><a:gradFill rotWithShape="1"><a:gsLst>
<a:gs pos="0"><a:srgbClr val="AAAAAA"><a:alpha val="33333"/></a:srgbClr></a:gs>
<a:gs pos="100000"><a:srgbClr val="BBBBBB"></a:srgbClr></a:gs>
</a:gsLst><a:path path="shape"><a:fillToRect l="100000" t="33333" r="0" b="66667"/></a:path>
<a:tileRect t="-12346"/></a:gradFill><a:ln><a:noFill/></a:ln></p:spPr></p:sp>
<p:sp><p:nvSpPr><p:cNvPr id="6" name="k5"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr>
<a:xfrm><a:off x="3073400" y="127000"/><a:ext cx="635000" cy="635000"/></a:xfrm>
<a:prstGeom prst="rect"><a:avLst/></a:prstGeom><a:gradFill rotWithShape="1"><a:gsLst>
<a:gs pos="0"><a:srgbClr val="000000"></a:srgbClr></a:gs>
<a:gs pos="100000"><a:srgbClr val="000000"></a:srgbClr></a:gs>
</a:gsLst><a:path path="circle"><a:fillToRect l="50000" t="50000" r="50000" b="50000"/></a:path>
<a:tileRect/></a:gradFill><a:ln><a:noFill/></a:ln></p:spPr></p:sp>
<p:sp><p:nvSpPr><p:cNvPr id="7" name="k6"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr>
<a:xfrm><a:off x="3810000" y="127000"/><a:ext cx="635000" cy="635000"/></a:xfrm>
<a:prstGeom prst="rect"><a:avLst/></a:prstGeom><a:gradFill rotWithShape="1"><a:gsLst>
<a:gs pos="100000"><a:srgbClr val="000000"></a:srgbClr></a:gs>
<a:gs pos="0"><a:srgbClr val="FFFFFF"></a:srgbClr></a:gs>
</a:gsLst><a:lin ang="0" scaled="0"/><a:tileRect/></a:gradFill><a:ln><a:noFill/></a:ln></p:spPr></p:sp>
</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>)");

TEST(GradSlide, EveryKindMatchesGoldenBytes) {
  EXPECT_EQ(slideXML(kEveryKind), kEveryKindSlide);
}

// Needs xmllint on the PATH: if it can't be started, runTool leaves exitCode at -1 and the test
// fails instead of being skipped.
TEST(GradSlide, IsWellFormedXML) {
  testing::TempFolder folder;
  folder.write("slide.xml", slideXML(kEveryKind));
  folder.write("empty.xml", slideXML({}));
  for (const char* name : {"slide.xml", "empty.xml"}) {
    auto run = testing::runTool({"xmllint", "--noout", (folder.path() / name).string()});
    EXPECT_EQ(run.exitCode, 0) << name << ": " << run.output;
  }
}

struct Placed {
  std::string id, x, y;
};

// Finds swatches in document order. The group's own cNvPr is passed over because cNvGrpSpPr
// follows it, and a name can't end the match early because its quotes are escaped. The results are
// copied strings, so they outlive a temporary slide passed in.
std::vector<Placed> placed(const std::string& slide) {
  static const std::regex shape(R"re(<p:cNvPr id="(\d+)" name="[^"]*"/><p:cNvSpPr/>.*?<a:off x="(\d+)" y="(\d+)"/>)re");
  std::vector<Placed> out;
  for (auto it = std::sregex_iterator(slide.begin(), slide.end(), shape); it != std::sregex_iterator(); ++it)
    out.push_back({(*it)[1], (*it)[2], (*it)[3]});
  return out;
}

// A page holds 12 columns by 6 rows, so 74 items fill one and put two more on top of its first
// places. Columns are 736600 apart and rows 812800: item 71 sits at 127000 + 11 * 736600 = 8229600
// and 127000 + 5 * 812800 = 4191000.
TEST(GradSlide, GridWrapsAfterSixRows) {
  std::vector<Item> items(74, Item{"k", "circle", 0.5, 0.5, {}, 0, {}});
  auto shapes = placed(slideXML(items));
  ASSERT_EQ(shapes.size(), 74u);
  struct Spot { size_t m; const char* x; const char* y; };
  const Spot spots[] = {
      {0, "127000", "127000"}, {11, "8229600", "127000"}, {12, "127000", "939800"},
      {71, "8229600", "4191000"}, {72, "127000", "127000"}, {73, "863600", "127000"},
  };
  for (const auto& s : spots) {
    EXPECT_EQ(shapes[s.m].x, s.x) << s.m;
    EXPECT_EQ(shapes[s.m].y, s.y) << s.m;
    // Ids don't wrap with the grid: item 72 is back at the first place but has id 74. Id 1 belongs
    // to the group, hence the 2.
    EXPECT_EQ(shapes[s.m].id, std::to_string(s.m + 2));
  }
}

// Of six items only the two good ones remain, and they take ids 2 and 3 and the first two columns:
// a dropped swatch leaves no gap in either the numbering or the grid.
TEST(GradSlide, SwatchWithNonFiniteNumberIsLeftOut) {
  const Item good{"k1", "linear", 0, 0, {}, 90, {}};
  Item badTile = good;
  badTile.tile.r = NAN;
  Item badAngle = good;
  badAngle.angle = INFINITY;
  Item badFocus{"k2", "circle", NAN, 0.5, {}, 0, {}};
  Item hugeTile = good;
  hugeTile.tile.l = 1e305;   // beyond any double once scaled to the percentage unit
  std::string slide = slideXML({badTile, good, badAngle, badFocus, hugeTile, good});
  auto shapes = placed(slide);
  ASSERT_EQ(shapes.size(), 2u);
  EXPECT_EQ(shapes[0].id, "2");
  EXPECT_EQ(shapes[1].id, "3");
  EXPECT_EQ(shapes[1].x, "863600");
  EXPECT_EQ(slide.find("nan"), std::string::npos);
  EXPECT_EQ(slide.find("inf"), std::string::npos);
}

TEST(GradSlide, AngleUnitsWrapIntoOneTurn) {
  struct Case { double angle; const char* ang; };
  const Case cases[] = {{90, "5400000"}, {-90, "16200000"}, {720.5, "30000"}, {1e-9, "0"}};
  for (const auto& c : cases) {
    std::string slide = slideXML({Item{"k1", "linear", 0, 0, {}, c.angle, {}}});
    EXPECT_NE(slide.find(std::string("<a:lin ang=\"") + c.ang + "\" scaled=\"0\"/>"), std::string::npos) << c.angle;
  }
}

}  // namespace
}  // namespace vd::companion::GradTemplate
