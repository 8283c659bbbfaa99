#include "document/pdf/PDFToSVG.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

namespace vd::files {
namespace {

TEST(Num, WritesNumbersAsSvgText) {
  const std::pair<double, const char*> cases[] = {
      {612, "612"},         {595.2756, "595.28"},  {0.125, "0.13"},        {-0.004, "0"},
      {99.999, "100"},      {-3, "-3"},            {-0.0, "0"},            {-0.125, "-0.13"},
      {1234567.891, "1.23457e+06"},                {0.05, "0.05"},         {1e300, "1e+300"}, {-9.3e18, "-9.3e+18"},
      {-0.05, "-0.05"},     {-0.5, "-0.5"},        {9999.994, "9999.99"},  {9999.995, "10000"},
      {-9999.99, "-9999.99"},                      {12345.67, "12345.7"},  {-10000.5, "-10000.5"},
  };
  for (auto [value, text] : cases) EXPECT_EQ(PDFToSVG::num(value), text) << value;
}

// Short numbers take a quicker way than "%g" itself; the text is the same everywhere.
TEST(Num, HundredthsReadAsPrintfWritesThem) {
  for (double x = -20000; x < 20000; x += 0.37) {
    double y = std::round(x * 100) / 100;
    char expected[32];
    std::snprintf(expected, sizeof expected, "%g", y == 0 ? 0.0 : y);
    ASSERT_EQ(PDFToSVG::num(x), expected) << x;
  }
}

// Values that are not numbers never reach the SVG text.
TEST(Num, NonFiniteValuesBecomeZero) {
  for (double value : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                       std::numeric_limits<double>::max()}) {
    EXPECT_EQ(PDFToSVG::num(value), "0") << value;
  }
}

}  // namespace
}  // namespace vd::files
