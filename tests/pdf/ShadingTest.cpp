#include <gtest/gtest.h>

#include <string>

#include "tests/pdf/PdfTestSupport.h"

namespace vd::test {
namespace {

const std::string redToBlue = "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>";
const std::string twoStops = R"svg(<stop offset="0" stop-color="#FF0000"/><stop offset="1" stop-color="#0000FF"/>)svg";

std::string axial(const std::string& coords = "[0 0 100 0]", const std::string& function = redToBlue) {
  return "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords " + coords + " /Function " + function + " >>";
}

std::string svgOf(const std::string& content, const std::string& resources) {
  return convertOne(content, resources).value("svg", "");
}

TEST(Shading, ShFillsTheClipWithAGradient) {
  Json page = convertOne("0 0 50 50 re W n /Sh sh", "<< /Shading << /Sh " + axial() + " >> >>");
  EXPECT_EQ(body(page),
            R"svg(<defs><linearGradient id="g1" gradientUnits="userSpaceOnUse" x1="0" y1="792" x2="100" y2="792">)svg" +
                twoStops + R"svg(</linearGradient></defs>)svg" +
                R"svg(<path d="M0 792L50 792L50 742L0 742Z" fill="url(#g1)"/>)svg");
  EXPECT_EQ(page.value("paths", -1), 1);
}

TEST(Shading, RadialKeepsTheEndCircle) {
  std::string radial = "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [0 0 0 100 100 50] /Function " +
                       redToBlue + " >>";
  std::string svg = svgOf("0 0 50 50 re W n /Sh sh", "<< /Shading << /Sh " + radial + " >> >>");
  EXPECT_NE(svg.find(R"svg(<radialGradient id="g1" gradientUnits="userSpaceOnUse" cx="100" cy="692" r="50">)svg" +
                     twoStops + "</radialGradient>"),
            std::string::npos)
      << svg;
  // The radius scales with the matrix.
  svg = svgOf("2 0 0 2 0 0 cm 0 0 50 50 re W n /Sh sh", "<< /Shading << /Sh " + radial + " >> >>");
  EXPECT_NE(svg.find(R"svg(cx="200" cy="592" r="100")svg"), std::string::npos) << svg;
}

TEST(Shading, ShDrawsNothingWithoutAUsableShadingOrAClip) {
  struct Case {
    const char* label;
    std::string content;
    std::string shading;
  };
  const Case cases[] = {
      {"no clip", "/Sh sh", axial()},
      {"clip of an empty path", "W n /Sh sh", axial()},
      {"no name", "0 0 50 50 re W n 1 sh", axial()},
      {"unknown name", "0 0 50 50 re W n /Other sh", axial()},
      {"shading type 4", "0 0 50 50 re W n /Sh sh",
       "<< /ShadingType 4 /ColorSpace /DeviceRGB /Coords [0 0 1 1] /Function " + redToBlue + " >>"},
      {"too few coordinates", "0 0 50 50 re W n /Sh sh", axial("[0 0 100]")},
      {"no function", "0 0 50 50 re W n /Sh sh", "<< /ShadingType 2 /Coords [0 0 100 0] >>"},
      {"unusable function", "0 0 50 50 re W n /Sh sh", axial("[0 0 100 0]", "<< /FunctionType 2.0 >>")},
      {"not a dictionary", "0 0 50 50 re W n /Sh sh", "42"},
  };
  for (const Case& c : cases) {
    Json page = convertOne(c.content, "<< /Shading << /Sh " + c.shading + " >> >>");
    EXPECT_EQ(body(page), "") << c.label;
    EXPECT_EQ(page.value("paths", -1), 0) << c.label;
  }
}

TEST(Shading, ShInsideHiddenContentDrawsNothing) {
  PdfFixture pdf;
  std::string off = pdf.object("<< /Type /OCG /Name (off) >>");
  pdf.catalog("OCProperties", "<< /OCGs [" + off + "] /D << /OFF [" + off + "] >> >>");
  pdf.page("0 0 50 50 re W n /OC /Off BDC /Sh sh EMC",
           "<< /Properties << /Off " + off + " >> /Shading << /Sh " + axial() + " >> >>");
  auto records = files::PDFToSVG::convert(pdf.bytes(), 60);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(body(records[0]), "");
  EXPECT_EQ(records[0].value("paths", -1), 0);
}

TEST(Shading, FillOpacityAndGradientIdsAcrossShAndPatterns) {
  std::string resources = "<< /ExtGState << /Half << /ca 0.5 >> >> /Shading << /Sh " + axial() +
                          " >> /Pattern << /P << /PatternType 2 /Shading " + axial() + " >> >> >>";
  std::string svg = svgOf("/Half gs 0 0 50 50 re W n /Sh sh /Pattern cs /P scn 0 0 10 10 re f", resources);
  EXPECT_NE(svg.find(R"svg(fill="url(#g1)" fill-opacity="0.5"/>)svg"), std::string::npos) << svg;
  EXPECT_NE(svg.find(R"svg(<linearGradient id="g2")svg"), std::string::npos) << svg;
  EXPECT_NE(svg.find(R"svg(fill="url(#g2)")svg"), std::string::npos) << svg;
}

TEST(Shading, PatternPaints) {
  struct Case {
    const char* label;
    std::string content;
    std::string pattern;
    const char* element;  // the square's element, or the start of it
  };
  const std::string square = R"svg(<path d="M0 792L10 792L10 782L0 782Z" )svg";
  const Case cases[] = {
      {"shading pattern fill", "/Pattern cs /P scn", "<< /PatternType 2 /Shading " + axial() + " >>",
       R"svg(fill="url(#g1)"/>)svg"},
      {"shading pattern stroke", "/Pattern CS /P SCN 0 0 10 10 re S",
       "<< /PatternType 2 /Shading " + axial() + " >>",
       R"svg(fill="none" stroke="url(#g1)" stroke-width="1"/>)svg"},
      {"tiling pattern keeps the grey", "/Pattern cs /P scn",
       "<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1 >>",
       R"svg(fill="#808080"/>)svg"},
      {"unusable shading keeps the grey", "/Pattern cs /P scn",
       "<< /PatternType 2 /Shading " + axial("[0]") + " >>", R"svg(fill="#808080"/>)svg"},
      {"unknown pattern", "/Pattern cs /Q scn", "<< >>", R"svg(fill="#808080"/>)svg"},
      {"components before the name are not used", "/Pattern cs 1 0 0 /P scn",
       "<< /PatternType 2 /Shading " + axial() + " >>", R"svg(fill="url(#g1)"/>)svg"},
      {"a colour after the pattern clears the gradient", "/Pattern cs /P scn 1 0 0 rg",
       "<< /PatternType 2 /Shading " + axial() + " >>", R"svg(fill="#FF0000"/>)svg"},
  };
  for (const Case& c : cases) {
    std::string content = c.content;
    if (content.find(" re S") == std::string::npos) content += " 0 0 10 10 re f";
    std::string svg = svgOf(content, "<< /Pattern << /P " + c.pattern + " >> >>");
    EXPECT_NE(svg.find(square + c.element), std::string::npos) << c.label << "\n" << svg;
  }
}

TEST(Shading, PatternSpaceFollowsMatrixAndForm) {
  // Matrix [2 0 0 2 0 0] doubles the shading; inside a form the pattern space is the form's.
  std::string pattern = "<< /PatternType 2 /Matrix [2 0 0 2 0 0] /Shading " + axial() + " >>";
  std::string svg = svgOf("/Pattern cs /P scn 0 0 10 10 re f", "<< /Pattern << /P " + pattern + " >> >>");
  EXPECT_NE(svg.find(R"svg(x1="0" y1="792" x2="200" y2="792")svg"), std::string::npos) << svg;

  PdfFixture pdf;
  std::string form = pdf.stream(
      "<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] /Matrix [1 0 0 1 10 20] /Resources << /Pattern << /P " +
          pattern + " >> >> >>",
      "/Pattern cs /P scn 0 0 10 10 re f");
  pdf.page("/Fm Do", "<< /XObject << /Fm " + form + " >> >>");
  auto records = files::PDFToSVG::convert(pdf.bytes(), 60);
  ASSERT_EQ(records.size(), 1u);
  svg = records[0].value("svg", "");
  EXPECT_NE(svg.find(R"svg(x1="10" y1="772" x2="210" y2="772")svg"), std::string::npos) << svg;
}

TEST(Shading, StopsFollowDomainAndColourSpace) {
  // A stitching function with a sharp step keeps the stops around it; the shading's Domain
  // chooses the part of the function sampled; the space colours the outputs.
  std::string step = "<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] /Functions [" +
                     std::string("<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [0] /N 1 >> ") +
                     "<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [1] /N 1 >>] >>";
  std::string shading =
      "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 100 0] /Function " + step + " >>";
  std::string svg = svgOf("0 0 50 50 re W n /Sh sh", "<< /Shading << /Sh " + shading + " >> >>");
  EXPECT_NE(svg.find(R"svg(<stop offset="0" stop-color="#000000"/><stop offset="0.47" stop-color="#000000"/>)svg"
                     R"svg(<stop offset="0.5" stop-color="#FFFFFF"/><stop offset="1" stop-color="#FFFFFF"/>)svg"),
            std::string::npos)
      << svg;

  shading = "<< /ShadingType 2 /ColorSpace [/Indexed /DeviceRGB 1 <FF00000000FF>] /Domain [1 1] /Coords "
            "[0 0 100 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >>";
  svg = svgOf("0 0 50 50 re W n /Sh sh", "<< /Shading << /Sh " + shading + " >> >>");
  EXPECT_NE(svg.find(R"svg(<stop offset="0" stop-color="#0000FF"/><stop offset="1" stop-color="#0000FF"/>)svg"),
            std::string::npos)
      << svg;
}

TEST(Shading, ColourWorkCountsAgainstThePageBudget) {
  // A shading function of 4000 shared members costs little to store but much to evaluate; the
  // page stops once its operation budget is spent instead of evaluating it without end.
  PdfFixture pdf;
  std::string member = pdf.object("<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] >>");
  std::string members;
  for (int i = 0; i < 4000; ++i) members += member + " ";
  std::string shading = "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function [" + members + "] >>";
  std::string content = "0 0 50 50 re W n";
  for (int i = 0; i < 40; ++i) content += " /Sh sh";
  pdf.page(content + " 0 0 10 10 re f", "<< /Shading << /Sh " + shading + " >> >>");
  auto records = files::PDFToSVG::convert(pdf.bytes(), 60);
  ASSERT_EQ(records.size(), 1u);
  int64_t drawn = records[0].value("paths", int64_t(-1));
  EXPECT_GT(drawn, 0);
  EXPECT_LT(drawn, 40);
}

}  // namespace
}  // namespace vd::test
