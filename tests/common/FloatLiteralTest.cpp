#include "common/Numbers.h"
#include "common/Text.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vd {
namespace {

TEST(Numbers, ParseFloatLiteralTable) {
  struct Case { const char* text; std::optional<double> want; };
  const Case cases[] = {
      {"1.5", 1.5}, {"+1.5", 1.5}, {"-2e3", -2000.0}, {".5", 0.5}, {"0x1p4", 16.0},
      {"1e999", INFINITY}, {"-INF", -INFINITY}, {"Infinity", INFINITY},
      {"", std::nullopt}, {"+", std::nullopt}, {"\n5", std::nullopt}, {" 5", std::nullopt},
      {"\t5", std::nullopt}, {"5\n", std::nullopt}, {"5 ", std::nullopt}, {"1,5", std::nullopt},
      {"270;x", std::nullopt}, {"abc", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseFloatLiteral(c.text), c.want) << c.text;
  auto nan = parseFloatLiteral("nan");
  ASSERT_TRUE(nan);
  EXPECT_TRUE(std::isnan(*nan));
  EXPECT_EQ(parseFloatLiteral(std::string_view("5\0" "1", 3)), std::nullopt);
}

TEST(Text, TrimSpacesKeepsLineBreaks) {
  struct Case { const char* text; const char* want; };
  const Case cases[] = {
      {" \t5\t ", "5"},
      {"\xC2\xA0" "5\xE2\x80\x89", "5"},          // no-break space, thin space
      {"\xE3\x80\x80" "5\xE2\x81\x9F", "5"},      // ideographic and mathematical spaces
      {" \n5 ", "\n5"},
      {"5\r\n", "5\r\n"},
      {"\xE2\x80\xA8" "5", "\xE2\x80\xA8" "5"},   // line separator stays
      {"\xC2\x85" "5", "\xC2\x85" "5"},           // next line stays
  };
  for (const auto& c : cases) EXPECT_EQ(trimSpaces(c.text), c.want) << c.text;
  EXPECT_EQ(trim(" \n5\xE2\x80\xA8"), "5");
}

}  // namespace
}  // namespace vd
