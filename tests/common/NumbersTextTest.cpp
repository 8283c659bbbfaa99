/*
 * Runs small tables of inputs through the helpers for numbers, text, Base64 and JSON and compares
 * each result with the exact value wanted. The tests share no fixture or state, so they can run
 * alone or in any order. Parsers and decoders report bad input as an empty optional, which lets
 * good and bad rows sit in one table. Non-ASCII text is spelled as hex bytes, so the cases do not
 * depend on the encoding of the source.
 */
#include "common/Base64.h"
#include "common/Json.h"
#include "common/Numbers.h"
#include "common/Text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace vd {
namespace {

TEST(Numbers, ParseIntTable) {
  struct Case { const char* text; std::optional<int64_t> want; };
  // The whole text has to be the number, so a space on either side fails. Both ends of the int64_t
  // range parse, and 9223372036854775808, one past INT64_MAX, is refused rather than wrapped or
  // clamped.
  const Case cases[] = {
      {"0", 0}, {"+12", 12}, {"-7", -7}, {"", std::nullopt}, {"+", std::nullopt}, {"-", std::nullopt},
      {" 1", std::nullopt}, {"1 ", std::nullopt}, {"1.0", std::nullopt}, {"1e3", std::nullopt},
      {"\n5", std::nullopt}, {"9223372036854775807", INT64_MAX}, {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt}, {"99999999999999999999999", std::nullopt}, {"+-1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseInt(c.text), c.want) << c.text;
}

TEST(Numbers, ParseUnsignedRefusesSigns) {
  EXPECT_EQ(parseUnsigned("+3920"), 3920u);
  // The minus sign itself is refused, even where the value, zero, would fit. The next case is
  // 2^64, one more than 64 unsigned bits hold.
  EXPECT_EQ(parseUnsigned("-0"), std::nullopt);
  EXPECT_EQ(parseUnsigned("18446744073709551616"), std::nullopt);
}

TEST(Numbers, ParseDoubleTable) {
  struct Case { const char* text; std::optional<double> want; };
  // 1e999 is too large for a double and counts as a failure, not as infinity, just as the
  // spelled-out "inf" does.
  const Case cases[] = {
      {"1.5", 1.5}, {"+1.5", 1.5}, {"-0.25", -0.25}, {".5", 0.5}, {"5.", 5.0}, {"1e2", 100.0},
      {"inf", std::nullopt}, {"nan", std::nullopt}, {"-inf", std::nullopt}, {"1e999", std::nullopt},
      {"0x10", std::nullopt}, {"1,5", std::nullopt}, {"", std::nullopt}, {"+-2", std::nullopt},
      {" 2", std::nullopt}, {"2 ", std::nullopt}, {"-", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseDouble(c.text), c.want) << c.text;
  size_t used = 0;
  EXPECT_EQ(parseDoublePrefix("12.5px", &used), 12.5);
  // Counts the bytes read: "12.5" is four, and "px" is left to the caller.
  EXPECT_EQ(used, 4u);
}

TEST(Numbers, Formatting) {
  EXPECT_EQ(formatShortest(0.1), "0.1");
  EXPECT_EQ(formatShortest(12), "12");
  EXPECT_EQ(formatShortest(-0.0), "0");
  EXPECT_EQ(formatShortest(NAN), "0");
  EXPECT_EQ(formatTrimmed(1.5, 3), "1.5");
  // To three decimals this is 2.000; the zeros and then the bare point go. The next value rounds
  // to -0.00 and must lose its sign too.
  EXPECT_EQ(formatTrimmed(2.0004, 3), "2");
  EXPECT_EQ(formatTrimmed(-0.0001, 2), "0");
  EXPECT_EQ(formatFixed(1.5, 2), "1.50");
  EXPECT_EQ(formatInt(-42), "-42");
}

TEST(Text, SplitAndLines) {
  EXPECT_EQ(split("a|b||c", '|'), (std::vector<std::string>{"a", "b", "", "c"}));
  // An empty text is still one empty field here, while splitLines below gives no lines for it.
  EXPECT_EQ(split("", '|'), (std::vector<std::string>{""}));
  // CR LF is one break, and the final newline adds no empty line. The literal is cut before "e"
  // because a hex escape would swallow it as another digit.
  EXPECT_EQ(splitLines("a\r\nb\rc\nd\xE2\x80\xA8" "e\n"), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
  EXPECT_EQ(splitLines("a\n\nb"), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_TRUE(splitLines("").empty());
}

TEST(Text, TrimAndPrefix) {
  EXPECT_EQ(trim(" \t x y \n"), "x y");
  EXPECT_EQ(trim("\xC2\xA0word\xE3\x80\x80"), "word");
  EXPECT_EQ(trim("\xE2\x80\x83"), "");
  EXPECT_EQ(trim("caf\xC3\xA9"), "caf\xC3\xA9");
  EXPECT_EQ(prefixChars("h\xC3\xA9llo", 2), "h\xC3\xA9");
  EXPECT_EQ(countChars("h\xC3\xA9llo"), 5u);
  EXPECT_EQ(validUTF8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
  EXPECT_FALSE(isValidUTF8("\xED\xA0\x80"));  // a surrogate
}

TEST(Text, OneLineForTheLog) {
  // `max` counts characters, not bytes: three euro signs are nine bytes, and a limit of 2 keeps
  // six. Each control character becomes its own space, so "\r\t" gives two.
  struct Case {
    std::string text;
    size_t max;
    std::string want;
  } cases[] = {
      {"plain", SIZE_MAX, "plain"},
      {"forged\n2026-01-01 00:00:00  line", SIZE_MAX, "forged 2026-01-01 00:00:00  line"},
      {std::string("a\r\tb\0c\x7F", 7), SIZE_MAX, "a  b c "},
      {"x\xC2\x85y\xE2\x80\xA8z\xE2\x80\xA9", SIZE_MAX, "x y z "},  // NEL, LS, PS
      {"\xC2\xA0\xC3\xA9", SIZE_MAX, "\xC2\xA0\xC3\xA9"},        // no-break space and é stay
      {"\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC", 2, "\xE2\x82\xAC\xE2\x82\xAC"},  // never half a euro
      {"a\xFF", SIZE_MAX, "a\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) EXPECT_EQ(oneLine(c.text, c.max), c.want) << c.text;
}

// Names as they reach a log line: one line, valid UTF-8, each odd byte still told apart.
TEST(Text, EscapedLineForTheLog) {
  // The explicit length 6 keeps the NUL inside the string, where a plain literal would end at it.
  const std::pair<std::string, std::string> cases[] = {
      {"plain.svg", "plain.svg"},
      {"bad\xFF\xFE.svg", "bad\\xff\\xfe.svg"},
      {"line\nfeed.svg", "line\\nfeed.svg"},
      {"tab\there\r.svg", "tab\\there\\r.svg"},
      {std::string("nul\0\x1b\x7F", 6), "nul\\x00\\x1b\\x7f"},
      {"back\\n", "back\\\\n"},  // a backslash itself never reads as an escape
      {"x\xC2\x85y\xE2\x80\xA8", "x\\u0085y\\u2028"},  // NEL, LS
      {"caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},  // é and € stay
      {"cut\xE2\x82", "cut\\xe2\\x82"},  // a sequence cut short
  };
  for (const auto& [text, want] : cases) {
    EXPECT_EQ(escapedLine(text), want) << text;
    EXPECT_TRUE(isValidUTF8(escapedLine(text))) << text;
  }
}

TEST(Base64, RoundTripAndErrors) {
  // Lengths 0 to 6 reach each padding form: one byte left over ends in "==", two in "=", none
  // without padding.
  const char* plain[] = {"", "f", "fo", "foo", "foob", "fooba", "foobar"};
  const char* coded[] = {"", "Zg==", "Zm8=", "Zm9v", "Zm9vYg==", "Zm9vYmE=", "Zm9vYmFy"};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(base64Encode(plain[i]), coded[i]);
  // Both decoders, the one into a new text and the one in the text's own place, read alike.
  auto inPlace = [](std::string text) -> std::optional<std::string> {
    if (!base64DecodeInPlace(text)) return std::nullopt;
    return text;
  };
  // A fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 rng(7);
  std::string bytes(1000, '\0');
  for (auto& b : bytes) b = char(rng());
  struct Case {
    std::string text;
    std::optional<std::string> want;
  };
  // Whitespace is skipped and missing padding is allowed: "Zm9" carries 18 bits, enough for the
  // two bytes of "fo", while "Z" has only 6 and fails. Nothing may follow the padding.
  std::vector<Case> cases = {{"Zm9v\nYmFy", "foobar"}, {" Z m 9 v ", "foo"}, {"Zm9", "fo"},  {"Z", std::nullopt},
                             {"Zg==Zg==", std::nullopt}, {"Z!==", std::nullopt}, {base64Encode(bytes), bytes}};
  for (int i = 0; i < 7; ++i) cases.push_back({coded[i], plain[i]});
  for (const auto& c : cases) {
    EXPECT_EQ(base64Decode(c.text), c.want) << c.text.substr(0, 20);
    EXPECT_EQ(inPlace(c.text), c.want) << c.text.substr(0, 20);
  }
}

TEST(Json, WrongTypeCountsAsMissing) {
  auto v = parseJsonObject(R"({"s":"x","n":2,"b":true,"a":[1],"o":{}})");
  ASSERT_TRUE(v);
  EXPECT_EQ(jsonString(*v, "s"), "x");
  EXPECT_EQ(jsonString(*v, "n"), std::nullopt);
  EXPECT_EQ(jsonNumber(*v, "n"), 2.0);
  EXPECT_EQ(jsonNumber(*v, "b"), std::nullopt);
  EXPECT_EQ(jsonBool(*v, "b"), true);
  EXPECT_NE(jsonArray(*v, "a"), nullptr);
  EXPECT_EQ(jsonArray(*v, "o"), nullptr);
  // Valid JSON, but its top level is an array.
  EXPECT_EQ(parseJsonObject("[1]"), std::nullopt);
  EXPECT_EQ(parseJson("{bad"), std::nullopt);
}

TEST(Json, WriterNeverThrows) {
  Json v = {{"t", std::string("a\xFF")}, {"n", jsonNumberOrNull(INFINITY)}};
  // Infinity has no JSON form and is written as null. The key n comes before t although t was
  // given first, so this text also depends on the order in which Json keeps its keys.
  EXPECT_EQ(dumpJson(v), "{\"n\":null,\"t\":\"a\xEF\xBF\xBD\"}");
}

}  // namespace
}  // namespace vd
