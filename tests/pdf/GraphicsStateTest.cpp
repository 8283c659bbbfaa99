#include "tests/pdf/PdfTestSupport.h"

#include <gtest/gtest.h>

namespace vd::test {
namespace {

const std::string kStates =
    "<< /ExtGState << /Half << /ca 0.5 /CA 0.5 >> /Over << /ca 1.5 >> /Wide << /LW 3 >> /Bad 5 >> >>";

TEST(GraphicsState, OperatorsReachThePaintedPath) {
  const ContentCase cases[] = {
      // Four operands: the two leading ones are missing, so the matrix is [0 0 1 0 0 1].
      {"1 0 0 1 cm 10 20 m 30 40 l S", R"(<path d="M20 791L40 791" fill="none" stroke="#000000" stroke-width="0.25"/>)"},
      {"1 0 0 1 5 5 cm 2 0 0 2 0 0 cm 0 0 m 1 0 l S",
       R"(<path d="M5 787L7 787" fill="none" stroke="#000000" stroke-width="2"/>)"},
      {"q 2 0 0 2 0 0 cm Q 0 0 m 1 0 l S", R"(<path d="M0 792L1 792" fill="none" stroke="#000000" stroke-width="1"/>)"},
      {"Q Q 0 0 m 1 0 l S q q", R"(<path d="M0 792L1 792" fill="none" stroke="#000000" stroke-width="1"/>)"},
      {"/Half gs 0 0 1 1 re f", R"(<path d="M0 792L1 792L1 791L0 791Z" fill="#000000" fill-opacity="0.5"/>)"},
      {"/Half gs 0 0 m 1 0 l S",
       R"(<path d="M0 792L1 792" fill="none" stroke="#000000" stroke-width="1" stroke-opacity="0.5"/>)"},
      {"/Over gs 0 0 1 1 re f", R"(<path d="M0 792L1 792L1 791L0 791Z" fill="#000000"/>)"},
      {"/Wide gs 0 0 m 1 0 l S", R"(<path d="M0 792L1 792" fill="none" stroke="#000000" stroke-width="3"/>)"},
      {"/Bad gs /Missing gs 7 gs 0 0 m 1 0 l S",
       R"(<path d="M0 792L1 792" fill="none" stroke="#000000" stroke-width="1"/>)"},
      {"q /Wide gs Q 0 0 m 1 0 l S", R"(<path d="M0 792L1 792" fill="none" stroke="#000000" stroke-width="1"/>)"},
      {"0.5 w 0 0 m 1 0 l S", R"(<path d="M0 792L1 792" fill="none" stroke="#000000" stroke-width="0.5"/>)"},
  };
  for (const auto& c : cases) EXPECT_EQ(body(convertOne(c.content, kStates)), c.elements) << c.content;
}

}  // namespace
}  // namespace vd::test
