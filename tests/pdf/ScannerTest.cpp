#include "tests/pdf/PdfTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace vd::test {
namespace {

// Plain numbers and operators are read without the tokeniser; whatever the quick reading does not
// know (other white space, comments, number forms) still reads as the tokeniser reads it.
TEST(Scanner, TokensReadAlike) {
  const std::string line = R"(<path d="M10 772L30 752" fill="none" stroke="#000000" stroke-width="1"/>)";
  const struct {
    std::string content;
    std::string elements;
  } cases[] = {
      {"10 20 m 30 40 l S", line},
      {"10\r\n20\tm\r30\n40 l\nS", line},
      {std::string("10\f20\0m 30\f40 l S", 17), line},
      {"10 20 m%a comment\n30 40 l S", line},
      {"10 20 m 30 40 l/Operand S", line},
      {"[]0 d 10 20 m 30 40 l S", line},
      {"+10 20.00 m 030 40. l S", line},
      {"+.5 -.5 m 5. 1.5 l S",
       R"(<path d="M0.5 792.5L5 790.5" fill="none" stroke="#000000" stroke-width="1"/>)"},
      // A word that is no number and no operator drops the operands before it.
      {"10 20 m 30 1e5 40 l S",
       R"(<path d="M10 772L0 752" fill="none" stroke="#000000" stroke-width="1"/>)"},
      {"10 20 m 30 40l S", R"(<path d="M10 772" fill="none" stroke="#000000" stroke-width="1"/>)"},
  };
  for (const auto& c : cases) EXPECT_EQ(body(convertOne(c.content)), c.elements) << c.content;
}

}  // namespace
}  // namespace vd::test
