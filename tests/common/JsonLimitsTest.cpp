#include "common/JsonLimits.h"
#include "tests/support/PeakMemory.h"

#include <gtest/gtest.h>

#include <string>

namespace vd {
namespace {

std::string nested(size_t depth, const std::string& inner = "1") {
  return std::string(depth, '[') + inner + std::string(depth, ']');
}

// An array of n zeros: n + 1 values with the array itself.
std::string zeros(size_t n) {
  std::string text = "[0";
  for (size_t i = 1; i < n; ++i) text += ",0";
  return text + "]";
}

TEST(JsonLimits, DepthAndCountAreCheckedOnTheText) {
  struct Case {
    const char* name;
    std::string text;
    bool read;
  };
  const Case cases[] = {
      {"deepest nesting", nested(kMaxJsonDepth), true},
      {"one level deeper", nested(kMaxJsonDepth + 1), false},
      {"objects count as levels", std::string(kMaxJsonDepth + 1, '{'), false},
      {"200000 levels", nested(200000), false},
      {"unclosed brackets", std::string(200000, '['), false},
      {"brackets inside a text", "[\"" + std::string(1000, '[') + "\"]", true},
      {"escaped quote keeps the text open", "[\"\\\"" + std::string(1000, '[') + "\"]", true},
      {"escaped backslash ends before the quote", "[\"\\\\\"," + nested(kMaxJsonDepth) + "]", false},
      {"most values", zeros(kMaxJsonValues - 1), true},
      {"one value more", zeros(kMaxJsonValues), false},
      {"commas alone count", "[" + std::string(2 * kMaxJsonValues, ',') + "]", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(jsonWithinLimits(c.text), c.read) << c.name;
    if (!c.read) {
      EXPECT_FALSE(parseJson(c.text)) << c.name;
      EXPECT_FALSE(parseOrderedJsonObject("{\"a\":" + c.text + "}")) << c.name;
    }
  }
  EXPECT_TRUE(parseJson(nested(kMaxJsonDepth)));
  EXPECT_TRUE(parseJson(zeros(kMaxJsonValues - 1)));
}

// A body of tens of megabytes of small numbers is refused on the text, before any value exists.
TEST(JsonLimits, ManySmallNumbersCostNoMemory) {
  std::string text = "[";
  for (int i = 0; i < 20'000'000; ++i) text += "1,";
  text += "1]";
  uint64_t grown = test::peakGrowthMiB([&] {
    if (parseJson(text)) _exit(1);
  });
  EXPECT_LT(grown, 16u);
}

TEST(JsonLimits, OrderedObjectKeepsItsKeys) {
  auto object = parseOrderedJsonObject(R"({"op":"draw","b":{"a":1},"a":2})");
  ASSERT_TRUE(object);
  EXPECT_EQ(object->dump(), R"({"op":"draw","b":{"a":1},"a":2})");
  EXPECT_FALSE(parseOrderedJsonObject("[1]"));
  EXPECT_FALSE(parseOrderedJsonObject("{"));
}

}  // namespace
}  // namespace vd
