// What a page may cost: hostile content stays within its budgets, measured by the memory a
// conversion adds at its peak, and dense but ordinary content is drawn whole.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "document/pdf/PDFToSVG.h"
#include "document/pdf/PSCalc.h"
#include "tests/pdf/PdfTestSupport.h"

namespace vd::test {
namespace {

using files::PDFToSVG;
using files::ScanBudget;

// A page whose content lists stream 4 `times` times.
std::string listedAgain(const std::string& data, size_t times) {
  std::string list;
  for (size_t i = 0; i < times; ++i) list += "4 0 R ";
  return rawPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents [" + list + "] >>",
                 "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream"});
}

struct HostileCase {
  const char* label;
  std::function<std::string()> file;
  std::function<void(ScanBudget&)> budget;  // a smaller budget where the real one would be slow
};

// Each of these files took from several hundred megabytes to gigabytes before its cost was
// charged; the bound leaves room for the sanitizers' own overhead on top of the budgets.
TEST(Budget, HostileContentStaysWithinMemory) {
  constexpr double kBoundMiB = 200;
  auto unchanged = [](ScanBudget&) {};
  const HostileCase cases[] = {
      {"array that never closes",
       [] { return onePagePdf("[" + repeated("0 ", 2'000'000) + "0 0 m 1 1 l S"); }, unchanged},
      {"arrays that add up",
       [] { return onePagePdf(repeated("[" + repeated("0 ", 1000) + "] ", 3000) + "n"); },
       [](ScanBudget& b) { b.bytes = 32 << 20; }},
      {"stream listed many times",
       [] { return listedAgain(std::string(1 << 20, ' ') + "0 0 m 1 1 l S", 3000); },
       [](ScanBudget& b) { b.bytes = 32 << 20; }},
      {"q without end", [] { return onePagePdf(repeated("q ", 2'000'000)); },
       [](ScanBudget& b) { b.bytes = 16 << 20; }},
      {"path never painted", [] { return onePagePdf(repeated("0 0 1 1 re ", 1'000'000)); },
       [](ScanBudget& b) { b.bytes = 32 << 20; }},
      {"calculator program of 64 MiB",
       [] {
         PdfFixture pdf;
         std::string tint = pdf.stream("<< /FunctionType 4 /Domain [0 1] /Range [0 1] >>",
                                       "{" + std::string(64 << 20, '{'));
         pdf.page("/CS0 cs 0.5 sc 0 0 1 1 re f",
                  "<< /ColorSpace << /CS0 [/Separation /Spot /DeviceGray " + tint + "] >> >>");
         return pdf.bytes();
       },
       unchanged},
  };
  for (const HostileCase& c : cases) {
    std::string bytes = c.file();
    ScanBudget budget;
    c.budget(budget);
    double mib = peakMiB([&] { PDFToSVG::convert(bytes, 60, budget); });
    EXPECT_GE(mib, 0) << c.label;
    EXPECT_LT(mib, kBoundMiB) << c.label;
  }
}

// The page's own content is bounded by its size; forms and a stream listed again spend operations.
TEST(Budget, FormsAndRepeatedStreamsSpendOperations) {
  const std::string threePaths = "0 0 m 1 0 l S 0 0 m 2 0 l S 0 0 m 3 0 l S";
  PdfFixture form;
  std::string fm = form.stream("<< /Subtype /Form /BBox [0 0 9 9] >>", threePaths);
  form.page("/Fm1 Do", "<< /XObject << /Fm1 " + fm + " >> >>");
  const struct {
    const char* label;
    std::string file;
    int paths;
  } cases[] = {
      {"page content", onePagePdf(threePaths), 3},
      {"form", form.bytes(), 2},                   // eight tokens a path: the third is cut
      {"stream listed twice", listedAgain(threePaths, 2), 5},
  };
  for (const auto& c : cases) {
    ScanBudget budget;
    budget.operations = 20;
    auto pages = PDFToSVG::convert(c.file, 60, budget);
    ASSERT_EQ(pages.size(), 1u) << c.label;
    EXPECT_EQ(pages[0]["paths"], c.paths) << c.label;
  }
}

// A q that the budget cannot save is undone by its own Q, so the states around it stay paired.
TEST(Budget, StatesPastTheBudgetStayPaired) {
  const std::string content = "1 0 0 RG q 0 1 0 RG q q q 0 0 1 RG Q Q Q 0 0 m 1 1 l S Q 0 0 m 2 2 l S";
  ScanBudget budget;
  budget.bytes = content.size() + 3 * sizeof(PDFToSVG::GS);  // the content, then three states
  auto pages = PDFToSVG::convert(onePagePdf(content), 60, budget);
  ASSERT_EQ(pages.size(), 1u);
  std::string svg = body(pages[0]);
  EXPECT_NE(svg.find("stroke=\"#00FF00\""), std::string::npos) << svg;
  EXPECT_NE(svg.find("stroke=\"#FF0000\""), std::string::npos) << svg;
}

TEST(Budget, DensePagesAreDrawnWhole) {
  // One polyline with more points than the operation budget allows operators.
  std::string polyline = "0 0 m";
  for (int i = 1; i < 50'000; ++i) polyline += " " + std::to_string(i % 500) + " " + std::to_string(i % 7) + " l";
  ScanBudget budget;
  budget.operations = 20'000;
  auto pages = PDFToSVG::convert(onePagePdf(polyline + " S"), 60, budget);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0]["paths"], 1);
  std::string svg = body(pages[0]);
  EXPECT_EQ(std::count(svg.begin(), svg.end(), 'L'), 49'999);

  // 6000 fills in one spot colour whose tint transform has 64 KiB of samples: it is read once a
  // page, whether the space itself is shared or written out in the resources.
  for (bool sharedSpace : {false, true}) {
    PdfFixture pdf;
    std::string tint = pdf.stream(
        "<< /FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1 0 1] /Size [16384] /BitsPerSample 8 >>",
        std::string(64 << 10, '\x80'));
    std::string space = "[/Separation /Spot /DeviceCMYK " + tint + "]";
    if (sharedSpace) space = pdf.object(space);
    pdf.page(repeated("/CS0 cs 1 scn 0 0 1 1 re f ", 6000), "<< /ColorSpace << /CS0 " + space + " >> >>");
    auto spot = PDFToSVG::convert(pdf.bytes(), 60);
    ASSERT_EQ(spot.size(), 1u);
    EXPECT_EQ(spot[0]["paths"], 6000) << sharedSpace;
  }
}

}  // namespace
}  // namespace vd::test
