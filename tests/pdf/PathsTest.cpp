#include "tests/pdf/PdfTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace vd::test {
namespace {

// Page 792 points high, identity matrix: page-space y is 792 minus PDF y.
TEST(Paths, ContentBecomesPathElements) {
  const ContentCase cases[] = {
      {"10 20 m 30 40 l S", R"(<path d="M10 772L30 752" fill="none" stroke="#000000" stroke-width="1"/>)"},
      {"0 0 100 50 re f", R"(<path d="M0 792L100 792L100 742L0 742Z" fill="#000000"/>)"},
      {"0 0 100 50 re f*", R"(<path d="M0 792L100 792L100 742L0 742Z" fill="#000000" fill-rule="evenodd"/>)"},
      {"0 0 100 50 re F", R"(<path d="M0 792L100 792L100 742L0 742Z" fill="#000000"/>)"},
      // After h the next segment starts a new subpath at the closed one's start.
      {"0 0 m 10 0 l 10 10 l h 20 20 l S",
       R"(<path d="M0 792L10 792L10 782ZM0 792L20 772" fill="none" stroke="#000000" stroke-width="1"/>)"},
      {"10 10 m 20 20 m 30 30 l S",
       R"(<path d="M10 782M20 772L30 762" fill="none" stroke="#000000" stroke-width="1"/>)"},
      {"5 5 l S", R"(<path d="M0 792L5 787" fill="none" stroke="#000000" stroke-width="1"/>)"},
      {"0 0 m 1 2 3 4 5 6 c S", R"(<path d="M0 792C1 790 3 788 5 786" fill="none" stroke="#000000" stroke-width="1"/>)"},
      {"1 1 m 3 4 5 6 v S", R"(<path d="M1 791C1 791 3 788 5 786" fill="none" stroke="#000000" stroke-width="1"/>)"},
      {"1 1 m 1 2 5 6 y S", R"(<path d="M1 791C1 790 5 786 5 786" fill="none" stroke="#000000" stroke-width="1"/>)"},
      {"0 0 m b", R"(<path d="M0 792Z" fill="#000000" stroke="#000000" stroke-width="1"/>)"},
      {"0 0 m 10 0 l 0 10 l b*",
       R"(<path d="M0 792L10 792L0 782Z" fill="#000000" fill-rule="evenodd" stroke="#000000" stroke-width="1"/>)"},
      {"0 0 m 10 0 l s", R"(<path d="M0 792L10 792Z" fill="none" stroke="#000000" stroke-width="1"/>)"},
      {"0 0 m 10 0 l B", R"(<path d="M0 792L10 792" fill="#000000" stroke="#000000" stroke-width="1"/>)"},
      {"0 0 m 10 0 l B*",
       R"(<path d="M0 792L10 792" fill="#000000" fill-rule="evenodd" stroke="#000000" stroke-width="1"/>)"},
      // Missing operands read 0 in the leading places.
      {"10 20 re f", R"(<path d="M0 792L10 792L10 772L0 772Z" fill="#000000"/>)"},
      // Stroke width in page space, never below 0.25.
      {"0.1 0 0 0.1 0 0 cm 0 0 m 10 0 l S",
       R"(<path d="M0 792L1 792" fill="none" stroke="#000000" stroke-width="0.25"/>)"},
      {"2 0 0 2 0 0 cm 3 w 0 0 m 10 0 l S",
       R"(<path d="M0 792L20 792" fill="none" stroke="#000000" stroke-width="6"/>)"},
  };
  for (const auto& c : cases) {
    Json page = convertOne(c.content);
    EXPECT_EQ(body(page), c.elements) << c.content;
    EXPECT_EQ(page.value("paths", -1), 1) << c.content;
  }
}

TEST(Paths, NothingToPaintWritesNothing) {
  for (const char* content : {"s", "b", "b*", "f", "S", "0 0 m 10 10 l n", "0 0 10 10 re n S"}) {
    Json page = convertOne(content);
    EXPECT_EQ(body(page), "") << content;
    EXPECT_EQ(page.value("paths", -1), 0) << content;
  }
}

// A path costs its text, not an object per segment, and is painted without a second copy; a page
// of many small paths holds their text alone. Held as objects, the long path took over 80 MiB;
// with the room their text grew with, the small paths took 150.
TEST(Paths, LongAndManyPathsCostTheirText) {
  std::string polyline = "0 0 m\n";
  for (int i = 1; i <= 1'000'000; ++i) polyline += std::to_string(i % 600) + "." + std::to_string(i % 97) + " 1 l\n";
  std::string squares;
  for (int i = 0; i < 200'000; ++i) squares += std::to_string(i % 600) + " " + std::to_string(i % 700) + " 1 1 re f\n";
  const struct {
    const char* label;
    std::string content;
    double boundMiB;
  } cases[] = {
      {"a path of a million segments", polyline + "S", 60},
      {"200000 small paths", squares, 100},
  };
  for (const auto& c : cases) {
    std::string pdf = onePagePdf(c.content);
    double mib = peakMiB([&] { files::PDFToSVG::convert(pdf, 60); });
    EXPECT_GE(mib, 0) << c.label;
    EXPECT_LT(mib, c.boundMiB) << c.label;
  }
}

}  // namespace
}  // namespace vd::test
