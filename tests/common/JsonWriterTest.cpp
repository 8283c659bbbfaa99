#include "common/Json.h"
#include "common/JsonLimits.h"
#include "common/JsonWriter.h"
#include "common/Numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace vd {
namespace {

std::string number(double value) {
  std::string out;
  appendJsonNumber(out, value);
  return out;
}

std::string string(std::string_view text) {
  std::string out;
  appendJsonString(out, text);
  return out;
}

// What nlohmann/json writes for a value, the form the programs' pages and files were written in.
std::string library(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

TEST(JsonWriter, NumberLayout) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case { double value; const char* want; };
  const Case cases[] = {
      {0.0, "0.0"}, {-0.0, "-0.0"}, {12, "12.0"}, {-7.5, "-7.5"}, {0.1, "0.1"},
      {0.0001, "0.0001"}, {0.00001, "1e-05"}, {-3.5e-7, "-3.5e-07"},
      {123456789012345.0, "123456789012345.0"}, {1e15, "1e+15"}, {1234567890123456.0, "1.234567890123456e+15"},
      {1e100, "1e+100"}, {5e-324, "5e-324"}, {1.7976931348623157e308, "1.7976931348623157e+308"},
      {7.62890625, "7.62890625"}, {inf, "null"}, {-inf, "null"}, {std::nan(""), "null"},
      // The closest of the shortest digits (the former writer gave "...824").
      {77734751.571498245, "77734751.57149825"},
  };
  for (const auto& c : cases) EXPECT_EQ(number(c.value), c.want) << c.want;
}

TEST(JsonWriter, NumbersReadBackExactlyAndMatchTheFormerText) {
  std::mt19937_64 random(29);
  std::uniform_int_distribution<int64_t> units(-4'000'000, 4'000'000);
  for (int i = 0; i < 20000; ++i) {
    // Any bit pattern: the shortest digits read back as the same double, never longer than before.
    uint64_t bits = random();
    double any;
    std::memcpy(&any, &bits, sizeof any);
    if (std::isfinite(any)) {
      std::string text = number(any);
      EXPECT_EQ(parseDouble(text), any) << text;
      EXPECT_LE(text.size(), library(any).size()) << text;
    }
    // Positions as shaping makes them at whole sizes in a 2048-unit em: the same text as the
    // former writer, whose digits were the shortest for these.
    double position = double(units(random)) * double(1 + random() % 100) / 2048;
    EXPECT_EQ(number(position), library(position));
  }
}

TEST(JsonWriter, StringEscapes) {
  struct Case { std::string text, want; };
  const Case cases[] = {
      {"plain", R"("plain")"},
      {"say \"hi\" \\ /", R"("say \"hi\" \\ /")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
      {"\u00e9\u0639\U0001F600", "\"\u00e9\u0639\U0001F600\""},
      // Each maximal invalid subsequence becomes one U+FFFD; the byte that broke it is read again.
      {"\xFF", "\"\xEF\xBF\xBD\""},
      {"\xE2\x82" "A", "\"\xEF\xBF\xBD" "A\""},
      {"\xE0\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // overlong
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // a surrogate
      {"\xF4\x90\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // above U+10FFFF
      {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xF0\x9F\x98\n", "\"\xEF\xBF\xBD\\n\""},
      {"a\xF0\x9F\x98", "\"a\xEF\xBF\xBD\""},  // cut off at the end
  };
  for (const auto& c : cases) EXPECT_EQ(string(c.text), c.want) << c.want;
}

TEST(JsonWriter, StringsMatchTheFormerTextForAnyBytes) {
  std::mt19937_64 random(7);
  for (int i = 0; i < 50000; ++i) {
    std::string text;
    for (size_t n = random() % 24; n > 0; --n) {
      // Mostly bytes near the edges of UTF-8's ranges, where a writer goes wrong.
      static constexpr unsigned char edges[] = {0x00, 0x1F, 0x20, '"', '\\', 'a', 0x7F, 0x80, 0x8F, 0x90, 0x9F,
                                                0xA0, 0xBF, 0xC0, 0xC2, 0xDF, 0xE0, 0xE1, 0xED, 0xEF, 0xF0,
                                                0xF4, 0xF5, 0xFF};
      text += random() % 3 ? 'a' : char(edges[random() % sizeof edges]);
    }
    ASSERT_EQ(string(text), library(text));
    ASSERT_EQ(jsonStringSize(text), string(text).size()) << text;
  }
}

TEST(JsonWriter, NestingAndSeparators) {
  JsonWriter writer(8);
  writer.beginObject().key("a").beginArray().integer(1).integer(-2).beginArray().endArray().endArray();
  writer.key("b").beginObject().endObject().key("c").null().key("d").boolean(false);
  writer.key("e").unsignedInteger(std::numeric_limits<uint64_t>::max()).key("f").string("x").key("g").number(2);
  writer.endObject();
  EXPECT_EQ(writer.take(), R"({"a":[1,-2,[]],"b":{},"c":null,"d":false,"e":18446744073709551615,"f":"x","g":2.0})");
}

TEST(JsonWriter, TreesWriteAsBefore) {
  Json tree = {{"z", {1, -2.5, 3u, nullptr, true, "t\n\xFF"}}, {"a", {{"nested", Json::object()}, {"list", Json::array()}}},
               {"n", std::numeric_limits<double>::quiet_NaN()}, {"i", INT64_MIN}, {"\x01key", 1e-7}};
  EXPECT_EQ(dumpJson(tree), library(tree));
  // Counted without writing, and written on after a text already there.
  EXPECT_EQ(jsonTextSize(tree), library(tree).size());
  for (const Json& small : {Json(), Json(false), Json(0), Json(-0.0), Json::array(), Json::object()})
    EXPECT_EQ(jsonTextSize(small), library(small).size()) << library(small);
  std::string after = "head:";
  appendJson(after, tree);
  EXPECT_EQ(after, "head:" + library(tree));
  auto ordered = parseOrderedJsonObject(R"({"z":1,"a":[{"y":0.5,"b":"\u00e9"}]})");
  ASSERT_TRUE(ordered);
  EXPECT_EQ(dumpOrderedJson(*ordered), "{\"z\":1,\"a\":[{\"y\":0.5,\"b\":\"\u00e9\"}]}");
}

}  // namespace
}  // namespace vd
