/*
 * Checks the static Server readers that turn loosely typed input into numbers, text, flags and
 * JSON, by tables of inputs that need no running server.
 */
#include "companion/server/Server.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vd::companion {
namespace {

TEST(ApiReaders, InfoKeepsNumbersOnlyWhenTheyLookAndReadAsNumbers) {
  // A value turns into a number when it both looks and reads like one: 1e999 has the form but
  // overflows a double, so it stays text. The last a wins, giving 11.
  EXPECT_EQ(Server::info("a=10&b=-2.5&c=1e3&d=%20x&e=+1&f=1x&g=1-2&h=&i&=7&a=11&&j=.5&k=e5&l=1e999&m=%zz"),
            Json::parse(R"({"a":11,"b":-2.5,"c":1000,"d":" x","e":"+1","f":"1x","g":"1-2","h":"","i":"",
                           "j":0.5,"k":"e5","l":"1e999","m":"%zz"})"));
}

TEST(ApiReaders, DoubleReadsNumbersAndTrimmedTexts) {
  struct Case {
    Json value;
    std::optional<double> expected;
  } cases[] = {
      {2, 2.0},           {-0.25, -0.25},        {" 1,5\t", 1.5},   {"\u00a03 ", 3.0},   {"\n3", std::nullopt},
      {"x", std::nullopt}, {"1e400", std::nullopt}, {"nan", std::nullopt}, {true, std::nullopt},
      {nullptr, std::nullopt}, {Json::array(), std::nullopt}, {"", std::nullopt},
  };
  // The comma in " 1,5\t" serves as the decimal point, while the line break in "\n3" is not
  // trimmed and spoils the number.
  for (const auto& c : cases) EXPECT_EQ(Server::doubleValue(&c.value), c.expected) << c.value.dump();
  EXPECT_EQ(Server::doubleValue(nullptr), std::nullopt);
}

TEST(ApiReaders, StringWritesNumbersPlainly) {
  struct Case {
    Json value;
    const char* expected;
  } cases[] = {
      {"text", "text"}, {2, "2"},     {2.5, "2.5"},         {-12.0, "-12"}, {true, "1"},     {false, "0"},
      {1e15, "1e+15"},  {0.1, "0.1"}, {nullptr, "fallback"}, {Json::object(), "fallback"},
  };
  for (const auto& c : cases) EXPECT_EQ(Server::stringValue(&c.value, "fallback"), c.expected) << c.value.dump();
  EXPECT_EQ(Server::stringValue(nullptr, "fb"), "fb");
}

TEST(ApiReaders, FlagIsTrueForYesTrueAndNonZeroNumbers) {
  for (const char* yes : {"true", " YES\t", "Yes", "1", "-0.5", "2e3", "inf"}) EXPECT_TRUE(Server::flag(yes)) << yes;
  // NaN is unequal to zero, yet it counts as false here.
  for (const char* no : {"no", "0", "", "false", "nan", "NaN", "0.0", "\ntrue", "y"}) EXPECT_FALSE(Server::flag(no)) << no;
}

}  // namespace
}  // namespace vd::companion
