#include "tests/pdf/PdfTestSupport.h"

#include <gtest/gtest.h>

namespace vd::test {
namespace {

using files::PDFToSVG;

const char* kForm = "<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] ";
const char* kImage = "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 >>";
const char* kLine = R"(<path d="M0 792L10 792" fill="none" stroke="#000000" stroke-width="1"/>)";

Json convertWithForm(const std::string& page, const std::string& formEntries, const std::string& formContent) {
  PdfFixture pdf;
  std::string form = pdf.stream(std::string(kForm) + formEntries + " >>", formContent);
  std::string image = pdf.stream(kImage, std::string(1, '\0'));
  pdf.page(page, "<< /XObject << /Fm1 " + form + " /Im1 " + image + " >> >>");
  auto records = PDFToSVG::convert(pdf.bytes(), 1);
  return records.size() == 1 ? records[0] : Json();
}

TEST(Forms, MatrixAndStateAroundTheForm) {
  struct Case {
    const char* page;
    const char* formEntries;
    const char* formContent;
    std::string elements;
  } cases[] = {
      {"/Fm1 Do 0 0 m 10 0 l S", "/Matrix [2 0 0 2 0 0]", "0 0 m 10 0 l S",
       std::string(R"(<path d="M0 792L20 792" fill="none" stroke="#000000" stroke-width="2"/>)") + "\n" + kLine},
      {"/Fm1 Do", "/Matrix [2 0 0 2]", "0 0 m 10 0 l S", kLine},
      {"/Fm1 Do", "/Matrix [2 0 0 2 0 (x)]", "0 0 m 10 0 l S",
       R"(<path d="M0 792L20 792" fill="none" stroke="#000000" stroke-width="2"/>)"},
      // The form's own unpainted path is dropped; the invoking path goes on.
      {"0 0 m /Fm1 Do 10 0 l S", "", "5 5 m 6 6 l", kLine},
      // What a form saves and leaves is dropped with it: the state after it is the one before it.
      {"/Fm1 Do 0 0 m 10 0 l S", "", "q 3 w q", kLine},
      // Without resources of its own the form finds the page's.
      {"/Fm1 Do", "", "/Im1 Do /Im1 Do", ""},
      {"/Fm1 Do /Missing Do 5 Do", "/Resources 7", "", ""},
  };
  for (const auto& c : cases) {
    Json page = convertWithForm(c.page, c.formEntries, c.formContent);
    EXPECT_EQ(body(page), c.elements) << c.page << " / " << c.formContent;
  }
  EXPECT_EQ(convertWithForm("/Fm1 Do", "", "/Im1 Do /Im1 Do")["images"], 2);
}

// However a form's q and Q pair, the states of the content that drew it are out of its reach and
// the stack is as it was once the form is drawn.
TEST(Forms, FormsNeverReachTheStatesOfTheirContent) {
  const std::string page = "q 0.5 0 0 0.5 0 0 cm /Fm1 Do 0 0 1 rg 100 100 50 50 re f Q";
  const struct {
    std::string page;
    const char* formContent;
    const char* square;  // where the square starts
  } cases[] = {
      {page, "Q", "M50 250"},
      {page, "Q Q 2 0 0 2 0 0 cm", "M50 250"},
      {page, "q 2 0 0 2 0 0 cm", "M50 250"},
      {"q 0.5 0 0 0.5 0 0 cm /Fm1 Do Q 0 0 1 rg 100 100 50 50 re f", "q", "M100 200"},
      {"q 0.5 0 0 0.5 0 0 cm /Fm1 Do Q 0 0 1 rg 100 100 50 50 re f", "Q q q", "M100 200"},
  };
  for (const auto& c : cases) {
    PdfFixture pdf;
    std::string form = pdf.stream(std::string(kForm) + ">>", c.formContent);
    pdf.page(c.page, "<< /XObject << /Fm1 " + form + " >> >>", "/MediaBox [0 0 300 300]");
    auto records = PDFToSVG::convert(pdf.bytes(), 1);
    ASSERT_EQ(records.size(), 1u);
    std::string svg = body(records[0]);
    EXPECT_NE(svg.find(std::string("d=\"") + c.square), std::string::npos) << c.page << " / " << c.formContent << ": " << svg;
    EXPECT_NE(svg.find("fill=\"#0000FF\""), std::string::npos) << svg;
  }
}

TEST(Forms, FormThatDrawsItselfStopsTwelveDeep) {
  PdfFixture pdf;
  std::string resources = pdf.object("<< >>");
  std::string form = pdf.stream(std::string(kForm) + "/Resources " + resources + " >>", "0 0 m 10 0 l S /Fm1 Do");
  pdf.replace(resources, "<< /XObject << /Fm1 " + form + " >> >>");
  pdf.page("/Fm1 Do", resources);
  auto records = PDFToSVG::convert(pdf.bytes(), 1);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["paths"], 12);
}

TEST(Forms, ImagesAreCountedNotDrawn) {
  Json page = convertWithForm("/Im1 Do /Im1 Do /Im1 Do BI /W 1 /H 1 /BPC 8 /CS /G ID \xff EI 0 0 m 10 0 l S", "", "");
  EXPECT_EQ(page["images"], 4);
  // The inline image's data and its closing EI leave the scan in step.
  EXPECT_EQ(body(page), kLine);
}

// Content of a group that the default configuration turns off is not drawn.
TEST(OptionalContent, OffGroupsHideTheirContent) {
  struct Case {
    const char* content;
    const char* elements;
    int images;
  } cases[] = {
      {"/OC /Off BDC 0 0 1 1 re f /X BMC EMC /Fm1 Do /Im1 Do BI /W 1 /H 1 ID \x01 EI EMC 0 0 m 10 0 l S", kLine, 0},
      {"/OC /Off BDC /OC /On BDC EMC 0 0 1 1 re f EMC 0 0 m 10 0 l S", kLine, 0},
      {"/OC /On BDC 0 0 m 10 0 l S EMC /Im1 Do", kLine, 1},
      // Off only through a membership dictionary, or given inline: shown.
      {"/OC /Member BDC 0 0 m 10 0 l S EMC", kLine, 0},
      {"/OC << /Type /OCG /Name (x) >> BDC 0 0 m 10 0 l S EMC", kLine, 0},
      {"/Span /Off BDC 0 0 m 10 0 l S EMC", kLine, 0},
      {"EMC EMC 0 0 m 10 0 l S", kLine, 0},
  };
  for (const auto& c : cases) {
    PdfFixture pdf;
    std::string off = pdf.object("<< /Type /OCG /Name (off) >>");
    std::string on = pdf.object("<< /Type /OCG /Name (on) >>");
    std::string member = pdf.object("<< /Type /OCMD /OCGs [" + off + "] >>");
    pdf.catalog("OCProperties", "<< /OCGs [" + off + " " + on + "] /D << /OFF [" + off + " 5 (x)] >> >>");
    std::string form = pdf.stream(std::string(kForm) + ">>", "0 0 5 5 re f");
    std::string image = pdf.stream(kImage, std::string(1, '\0'));
    pdf.page(c.content, "<< /Properties << /Off " + off + " /On " + on + " /Member " + member +
                            " >> /XObject << /Fm1 " + form + " /Im1 " + image + " >> >>");
    auto records = PDFToSVG::convert(pdf.bytes(), 1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(body(records[0]), c.elements) << c.content;
    EXPECT_EQ(records[0]["images"], c.images) << c.content;
  }
}

}  // namespace
}  // namespace vd::test
