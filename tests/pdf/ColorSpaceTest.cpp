#include <gtest/gtest.h>

#include <string>

#include "tests/pdf/PdfTestSupport.h"

namespace vd::test {
namespace {

// The fill attribute of a 10 by 10 square filled after the content; "" when nothing is written.
std::string fillAfter(PdfFixture& pdf, const std::string& content, const std::string& resources) {
  pdf.page(content + " 0 0 10 10 re f", resources);
  auto records = files::PDFToSVG::convert(pdf.bytes(), 60);
  if (records.size() != 1) return "no page";
  std::string svg = body(records[0]);
  size_t at = svg.find(" fill=\"");
  if (at == std::string::npos) return "";
  at += 7;
  return svg.substr(at, svg.find('"', at) - at);
}

struct Case {
  const char* label;
  const char* content;
  std::string colorSpace;  // the resource /CS0 in PDF syntax; "" for none
  const char* fill;
};

TEST(ColorSpace, OperatorsAndSpacesGiveTheFillColour) {
  const std::string tint4 = "<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1] /Length 11 >>";
  const std::string redTint = "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 1 1 0] /N 1 >>";
  const Case cases[] = {
      {"gray", "0.5 g", "", "#808080"},
      {"rgb", "1 0 0 rg", "", "#FF0000"},
      {"rgb with the leading operand missing", "0.5 0.25 rg", "", "#008040"},
      {"cmyk", "0 0 0 0 k", "", "#FFFFFF"},
      {"stroke operators leave the fill", "0.5 g 1 0 0 RG 0.2 G 0 0 0 1 K", "", "#808080"},
      {"cs starts at the initial colour", "1 0 0 rg /DeviceCMYK cs", "", "#000000"},
      {"sc reads numbers only", "/DeviceRGB cs 1 /X 0 (s) 0 sc", "", "#FF0000"},
      {"scn in cmyk", "/DeviceCMYK cs 0 1 1 0 scn", "", "#FF0000"},
      {"cs without a name changes nothing", "0.5 cs 0.5 sc", "", "#808080"},
      {"pattern space", "/Pattern cs", "", "#808080"},
      {"unknown space is rgb", "/Nope cs 0 0 1 sc", "", "#0000FF"},
      {"space naming itself ends as rgb", "/CS0 cs 0 0 1 sc", "/CS0", "#0000FF"},
      {"named device space", "/CS0 cs 0.5 sc", "/DeviceGray", "#808080"},
      {"CalRGB", "/CS0 cs 1 0 0 sc", "[/CalRGB << /WhitePoint [0.95 1 1.09] >>]", "#FF0000"},
      {"CalGray", "/CS0 cs 1 sc", "[/CalGray << /WhitePoint [0.95 1 1.09] >>]", "#FFFFFF"},
      {"Lab", "/CS0 cs 50 0 0 sc", "[/Lab << /WhitePoint [0.9642 1 0.8249] >>]", "#777777"},
      {"Separation All", "/CS0 cs 0.25 sc", "[/Separation /All /DeviceCMYK " + redTint + "]", "#BFBFBF"},
      {"Separation None paints nothing", "/CS0 cs 1 sc", "[/Separation /None /DeviceCMYK " + redTint + "]", ""},
      {"Separation through its tint", "/CS0 cs 1 sc", "[/Separation /Spot /DeviceCMYK " + redTint + "]",
       "#FF0000"},
      {"Separation with an unusable tint", "/CS0 cs 0.25 sc",
       "[/Separation /Spot /DeviceCMYK << /FunctionType 9 >>]", "#BFBFBF"},
      {"Indexed", "/CS0 cs 1 sc", "[/Indexed /DeviceRGB 1 <FF00000000FF>]", "#0000FF"},
      {"Indexed above hival", "/CS0 cs 7 sc", "[/Indexed /DeviceRGB 1 <FF00000000FF>]", "#0000FF"},
      {"Indexed below 0", "/CS0 cs -3 sc", "[/Indexed /DeviceRGB 1 <FF00000000FF>]", "#FF0000"},
      {"Indexed short table", "/CS0 cs 1 sc", "[/Indexed /DeviceRGB 1 <FF0000>]", "#000000"},
      {"Indexed without base", "/CS0 cs 0 sc", "[/Indexed]", "#000000"},
      {"ICCBased N 4", "/CS0 cs 0 1 1 0 sc", "[/ICCBased STREAM4]", "#FF0000"},
      {"ICCBased N 2 is rgb", "/CS0 cs 1 0 0 sc", "[/ICCBased STREAM2]", "#FF0000"},
      {"ICCBased N 1", "/CS0 cs 0.5 sc", "[/ICCBased STREAM1]", "#808080"},
      {"ICCBased without a stream", "/CS0 cs 0 0 1 sc", "[/ICCBased << /N 1 >>]", "#0000FF"},
      {"DeviceN calculator sees every component", "/CS0 cs 0.25 0.25 sc", "[/DeviceN [/A /B] /DeviceRGB TINT4]",
       "#800000"},
      {"DeviceN without a tint", "/CS0 cs 1 1 sc", "[/DeviceN [/A /B] /DeviceRGB]", "#000000"},
      {"array without a family name", "/CS0 cs 0 0 1 sc", "[1 2]", "#0000FF"},
  };
  for (const Case& c : cases) {
    PdfFixture pdf;
    std::string space = c.colorSpace;
    auto put = [&](const std::string& key, const std::string& value) {
      if (size_t at = space.find(key); at != std::string::npos) space.replace(at, key.size(), value);
    };
    put("STREAM4", pdf.stream("<< /N 4 >>", ""));
    put("STREAM2", pdf.stream("<< /N 2 >>", ""));
    put("STREAM1", pdf.stream("<< /N 1 >>", ""));
    put("TINT4", pdf.stream(tint4, "{ add 0 0 }"));
    std::string resources = space.empty() ? "<< >>" : "<< /ColorSpace << /CS0 " + space + " >> >>";
    EXPECT_EQ(fillAfter(pdf, c.content, resources), c.fill) << c.label;
  }
}

TEST(ColorSpace, IndexedTableFromAStream) {
  PdfFixture pdf;
  std::string table = pdf.stream("<< >>", std::string("\xff\x00\x00\x00\x00\xff", 6));
  EXPECT_EQ(fillAfter(pdf, "/CS0 cs 1 sc", "<< /ColorSpace << /CS0 [/Indexed /DeviceRGB 1 " + table + "] >> >>"),
            "#0000FF");
}

TEST(ColorSpace, SpacesThatContainThemselvesEndAsRgb) {
  // An indexed space whose base is itself, and two spaces naming each other.
  PdfFixture pdf;
  std::string loop = pdf.object("null");
  pdf.replace(loop, "[/Indexed " + loop + " 0 <0000FF>]");
  std::string resources = "<< /ColorSpace << /A " + loop + " /B /C /C [/Indexed /B 0 <00FF00>] >> >>";
  pdf.page("/A cs 0 sc 0 0 10 10 re f /B cs 0 sc 0 0 10 10 re f", resources);
  auto records = files::PDFToSVG::convert(pdf.bytes(), 60);
  ASSERT_EQ(records.size(), 1u);
  std::string svg = body(records[0]);
  EXPECT_NE(svg.find(R"(fill="#0000FF")"), std::string::npos) << svg;
  EXPECT_NE(svg.find(R"(fill="#00FF00")"), std::string::npos) << svg;
}

}  // namespace
}  // namespace vd::test
