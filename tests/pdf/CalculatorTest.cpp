#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "document/pdf/PSCalc.h"

namespace vd::files {
namespace {

// Runs a program given without its outer braces.
std::vector<double> runText(const std::string& text, std::vector<double> stack = {}) {
  PS::run(PS::Program("{ " + text + " }"), stack);
  return stack;
}

void expectStack(const std::vector<double>& got, const std::vector<double>& want,
                 const std::string& label) {
  ASSERT_EQ(got.size(), want.size()) << label;
  for (size_t i = 0; i < got.size(); ++i) {
    if (std::isnan(want[i]))
      EXPECT_TRUE(std::isnan(got[i])) << label << " entry " << i;
    else if (std::isinf(want[i]))
      EXPECT_EQ(got[i], want[i]) << label << " entry " << i;
    else
      EXPECT_NEAR(got[i], want[i], 1e-9) << label << " entry " << i;
  }
}

// The codes of a program's operations, with the number of each number token.
std::vector<std::pair<int, double>> opsOf(std::string_view text) {
  std::vector<std::pair<int, double>> ops;
  PS::Program program(text);
  for (const auto& op : program.ops()) ops.emplace_back(int(op.code), op.value);
  return ops;
}

TEST(Calculator, TokensStandAloneWithoutCommentsOrOuterBraces) {
  EXPECT_EQ(opsOf("{\r\n dup 0.5 gt\r\n{pop 1}{2 mul}ifelse\r\n}"),
            opsOf("{ dup 0.5 gt { pop 1 } { 2 mul } ifelse }"));
  EXPECT_EQ(opsOf("{ 2 mul }"), opsOf("2 mul"));
  // Only the outermost pair goes; "%" starts no comment; NUL and form feed do not separate.
  EXPECT_EQ(PS::Program("{{1}} % x\f\ty").size(), 7u);
  EXPECT_EQ(runText("{1}} % 2\f 3"), (std::vector<double>{3}));
  EXPECT_EQ(runText("4 % 2\f 3"), (std::vector<double>{4, 3}));
  EXPECT_EQ(PS::Program(std::string("a\0b c", 5)).size(), 2u);
  EXPECT_EQ(runText(std::string("1\0 2", 4)), (std::vector<double>{2}));
  EXPECT_EQ(runText("\xff 5"), (std::vector<double>{5}));
  EXPECT_EQ(PS::Program("  {  ").size(), 0u);
}

struct Case {
  const char* program;
  std::vector<double> start;
  std::vector<double> want;
};

TEST(Calculator, BlocksRunOnlyThroughIfAndIfelse) {
  const Case cases[] = {
      {"dup 0.5 gt { pop 1 } { 2 mul } ifelse", {0.75}, {1}},
      {"dup 0.5 gt { pop 1 } { 2 mul } ifelse", {0.25}, {0.5}},
      {"1 { 5 } if", {0.3}, {0.3, 5}},
      {"0 { 5 } if", {0.3}, {0.3}},
      {"{ 5 } 3", {0.3}, {0.3, 3}},            // a block is dropped, never pushed
      {"{ 5 } { 6 } 7", {}, {7}},               // without ifelse both blocks are dropped
      {"{ 5 } if", {}, {}},                     // empty stack: no condition, nothing runs
      {"{ 5 } { 6 } ifelse", {}, {6}},          // empty stack counts as false
      {"1 { 2 1 { 3 } if } if", {}, {2, 3}},    // nested blocks run the same way
      {"nan { 9 } if", {}, {9}},                // NaN is non-zero
      {"4 { 5 6", {}, {4}},                     // an unmatched brace ends the run
      {"4 { 5 }", {}, {4}},                     // no token after the block ends the run
      {"} if ifelse 8", {}, {8}},               // stray control words are ignored
  };
  for (const Case& c : cases) expectStack(runText(c.program, c.start), c.want, c.program);
}

TEST(Calculator, Operators) {
  const double nan = std::nan("");
  const Case cases[] = {
      {"add", {}, {0}},
      {"3 4 sub 2 mul", {}, {-2}},
      {"1 0 div", {}, {0}},
      {"7 2 idiv -7 2 idiv 7 0.5 idiv", {}, {3, -3, 0}},
      {"-7 2 mod 7 -2 mod 7 0 mod", {}, {-1, 1, 0}},
      {"-9223372036854775808 -1 idiv", {}, {9223372036854775808.0}},
      {"-9223372036854775808 -1 mod", {}, {0}},
      {"-2.5 round 2.5 round 0.49999999999999994 round", {}, {-3, 3, 0}},
      {"-2.7 truncate 2.7 cvi -2.5 ceiling -2.5 floor 3 neg -3 abs", {}, {-2, 2, -2, -3, -3, 3}},
      {"5 cvr", {}, {5}},
      {"-4 sqrt 16 sqrt nan sqrt", {}, {0, 4, nan}},
      {"30 sin cos", {}, {std::cos(0.5 * std::numbers::pi / 180)}},
      {"cos", {}, {1}},
      {"0 -1 atan -1 0 atan 1 1 atan", {}, {180, 270, 45}},
      {"2 10 exp", {}, {1024}},
      {"0 ln 100 log", {}, {std::log(1e-12), 2}},
      {"nan nan eq nan nan ne 2 1 gt 1 1 ge 1 2 lt 2 1 le", {}, {0, 1, 1, 1, 1, 0}},
      {"6 3 and 0 3 or 1 1 xor 5 not 0 not true false", {}, {1, 1, 0, 0, 1, 1, 0}},
      {"1 3 bitshift -8 -1 bitshift 1 64 bitshift -5 -64 bitshift 5 -64 bitshift", {},
       {8, -4, 0, -1, 0}},
      {"dup", {}, {0, 0}},
      {"1 2 exch pop pop pop", {}, {}},
      {"2 copy", {1, 2, 3}, {1, 2, 3, 2, 3}},
      {"5 copy", {1, 2}, {1, 2}},
      {"0 copy -1 copy", {1}, {1}},
      {"0 index 2 index 9 index -1 index", {1, 2, 3}, {1, 2, 3, 3, 2, 0, 0}},
      {"3 1 roll", {1, 2, 3}, {3, 1, 2}},
      {"3 -1 roll", {1, 2, 3}, {2, 3, 1}},
      {"4 1 roll", {1, 2, 3}, {1, 2, 3}},
      {"16#FF % 1e2 0x10 -inf", {}, {100, 16, -std::numeric_limits<double>::infinity()}},
  };
  for (const Case& c : cases) expectStack(runText(c.program, c.start), c.want, c.program);
}

TEST(Calculator, IntegerOperatorsSaturateOperandsBeyondTheirRange) {
  // NaN reads 0 and values past the 64-bit range take its ends: no undefined conversion or shift.
  const Case cases[] = {
      {"nan 3 idiv", {1, 2, 3}, {1, 2, 3, 0}},
      {"1e300 -1e300 idiv", {}, {0}},
      {"inf 7 mod", {}, {0}},
      {"1e300 nan bitshift", {}, {9223372036854775807.0}},
      {"-1e300 -1e300 bitshift", {}, {-1}},
      {"1 inf bitshift", {}, {0}},
      {"1e300 copy -inf index", {1, 2, 3}, {1, 2, 3, 0}},
      {"inf -inf roll", {1, 2, 3}, {1, 2, 3}},
      {"3 nan roll", {1, 2, 3}, {1, 2, 3}},
      {"3 -1e300 roll", {1, 2, 3}, {3, 1, 2}},
  };
  for (const Case& c : cases) expectStack(runText(c.program, c.start), c.want, c.program);
}

TEST(Calculator, HostileProgramsStayBounded) {
  // "copy" doubles the stack with every token; the stack never passes its cap.
  std::string doubling = "1";
  for (int i = 0; i < 60; ++i) doubling += " 1 index copy";
  std::vector<double> stack = runText(doubling);
  EXPECT_LE(stack.size(), PS::maxStack);
  // The run stops at the first push past the cap: the 5 after it never arrives.
  std::string pushes;
  for (size_t i = 0; i <= PS::maxStack; ++i) pushes += "1 ";
  stack = runText(pushes + "5");
  EXPECT_EQ(stack.size(), PS::maxStack);
  EXPECT_EQ(stack.back(), 1);

  // Blocks nested far past the limit stop instead of recursing.
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "1 { ";
  deep += "7";
  for (int i = 0; i < 100000; ++i) deep += " } if";
  EXPECT_TRUE(runText(deep).empty());

  // Within the limit nesting works.
  std::string fine;
  for (int i = 0; i < PS::maxNesting; ++i) fine += "1 { ";
  fine += "7";
  for (int i = 0; i < PS::maxNesting; ++i) fine += " } if";
  expectStack(runText(fine), {7}, "nesting at the limit");
}

}  // namespace
}  // namespace vd::files
