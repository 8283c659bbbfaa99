#include "document/pdf/PdfDocument.h"
#include "tests/pdf/PdfTestSupport.h"

#include <gtest/gtest.h>

namespace vd::test {
namespace {

using files::PDFToSVG;

// Converts page 1 with a converter whose operation budget is `operations`.
Json convertWithBudget(const std::string& bytes, int64_t operations, PDFToSVG& converter) {
  auto document = files::PdfDocument::open(bytes);
  auto page = document ? document->page(1) : std::nullopt;
  if (!page) return Json();
  converter.budget.operations = operations;
  return converter.run(*page);
}

// A form that invokes itself ten times per level, each time elsewhere, would take 10^12 scans
// under the depth limit.
TEST(Hostile, FormBombStopsAtTheBudget) {
  PdfFixture pdf;
  std::string resources = pdf.object("<< >>");
  std::string calls;
  for (int i = 0; i < 10; ++i) calls += "q 0.5 0 0 0.5 " + std::to_string(i) + " 0 cm /Fm1 Do Q ";
  std::string form = pdf.stream("<< /Subtype /Form /BBox [0 0 1 1] /Resources " + resources + " >>",
                                "0 0 m 1 0 l S " + calls);
  pdf.replace(resources, "<< /XObject << /Fm1 " + form + " >> >>");
  pdf.page("0 0 m 7 0 l S /Fm1 Do", resources);
  PDFToSVG converter;
  Json page = convertWithBudget(pdf.bytes(), 20000, converter);
  // Drawn until the budget ran out, the page's own path first.
  EXPECT_GT(page.value("paths", 0), 100);
  EXPECT_LT(page.value("paths", 0), 20000);
  EXPECT_EQ(body(page).substr(0, 17), R"(<path d="M0 792L7)");
}

// The SVG a page writes counts against its byte budget, and the SVG that earlier pages keep counts
// against the pages after them: a small file whose pages draw without end cannot make gigabytes.
TEST(Hostile, WrittenSvgIsBounded) {
  std::string content;
  for (int i = 0; i < 5; ++i) content += "0 0 m 100 0 l S ";
  PdfFixture pdf;
  for (int i = 0; i < 4; ++i) pdf.page(content);
  files::ScanBudget budget;
  budget.bytes = content.size() + 1200;  // the content's own bytes, then room for about two pages
  auto pages = PDFToSVG::convert(pdf.bytes(), 60, budget);
  ASSERT_EQ(pages.size(), 4u);
  EXPECT_EQ(pages[0]["paths"], 5);
  EXPECT_LT(pages[1]["paths"].get<int>() + pages[2]["paths"].get<int>(), 10);
  EXPECT_EQ(pages[3]["paths"], 0);

  // An element beyond the budget ends the drawing: the short path after the long one is not written.
  std::string longPath = "0 0 m";
  for (int i = 0; i < 50; ++i) longPath += " " + std::to_string(i) + " 1 l";
  std::string ending = longPath + " S 0 0 m 1 0 l S";
  std::string bytes = onePagePdf(ending);
  auto document = files::PdfDocument::open(bytes);
  PDFToSVG converter;
  converter.budget.bytes = ending.size() + 100;
  EXPECT_EQ(converter.run(*document->page(1))["paths"], 0);
}

// Saving the state shares the clip path rather than copying it.
TEST(Hostile, RepeatedSaveSharesTheClipPath) {
  std::string content = "0 0 m";
  for (int i = 0; i < 100; ++i) content += " " + std::to_string(i) + " 1 l";
  content += " W n q q q";
  PDFToSVG converter;
  convertWithBudget(onePagePdf(content), 1'000'000, converter);
  ASSERT_EQ(converter.stack.size(), 3u);
  ASSERT_TRUE(converter.gs.clip);
  for (const auto& saved : converter.stack) EXPECT_EQ(saved.clip.get(), converter.gs.clip.get());
}

// Numbers beyond a double's range never reach the path text.
TEST(Hostile, NonFiniteNumbersNeverReachTheSvg) {
  std::string huge = "1" + std::string(400, '0');
  const std::string cases[] = {
      huge + " 0 0 1 0 0 cm 0 0 m 10 10 l S",
      "0 0 m " + huge + " 10 l S",
      "-" + huge + " 0 0 " + huge + " 0 0 cm 0 0 10 10 re f",
      huge + " w 0 0 m 10 10 l S",
      huge + " 0 0 0 0 0 cm 0 0 m 10 10 l h 20 20 l S",
  };
  for (const auto& content : cases) {
    std::string svg = convertOne(content).value("svg", "");
    EXPECT_EQ(svg.find("nan"), std::string::npos) << content;
    EXPECT_EQ(svg.find("inf"), std::string::npos) << content;
  }
  EXPECT_EQ(convertOne(cases[0])["paths"], 0);
  EXPECT_EQ(convertOne("0 0 1 " + huge + " re W n 0 0 m 1 1 l S")["paths"], 0);
  for (const std::string& value : {huge + ".5", "-" + huge + ".0"}) {
    std::string bytes = rawPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                "<< /Type /Page /Parent 2 0 R /Rotate " + value + " /MediaBox [0 0 " + value +
                                    " 5] /Contents 4 0 R >>",
                                "<< /Length 13 >>\nstream\n0 0 m 1 1 l S\nendstream"});
    auto pages = PDFToSVG::convert(bytes, 60);
    ASSERT_EQ(pages.size(), 1u) << value;
    EXPECT_EQ(pages[0]["w"], 612) << value;
  }
}

TEST(Hostile, DeepNestingAndOperandFloods) {
  std::string nested = std::string(100000, '[') + std::string(100000, ']') + " " + std::string(50000, '<') + "<";
  std::string flood;
  for (int i = 0; i < 20000; ++i) flood += "1 ";
  const std::string cases[] = {
      nested + " 0 0 m 10 0 l S",
      std::string(100000, '[') + " 0 0 m 10 0 l S",
      flood + "0 0 m 10 0 l S",
      "<< /A [1 2 (x) <00>] >> 0 0 m 10 0 l S ] >> }{",
  };
  for (const auto& content : cases) {
    EXPECT_EQ(convertOne(content)["paths"], 1) << content.substr(0, 40);
  }
}

TEST(Hostile, DecodedStreamsAreBounded) {
  PdfFixture pdf;
  std::string stream = pdf.stream("<< >>", std::string(5000, 'x'));
  pdf.page("", "<< /XObject << /S " + stream + " >> >>");
  std::string bytes = pdf.bytes();
  auto document = files::PdfDocument::open(bytes);
  ASSERT_TRUE(document);
  auto data = document->page(1)->resources().get("XObject").get("S").streamData(1000);
  ASSERT_TRUE(data);
  EXPECT_EQ(data->size(), 1000u);
}

}  // namespace
}  // namespace vd::test
