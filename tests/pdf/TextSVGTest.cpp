/*
 * Checks, by tables of input and expected output, the text that goes into the SVG. One function
 * puts the items of a right-to-left line into reading order, and two others turn raw UTF-8 into
 * element text and attribute values, which differ in what they escape and drop.
 */
#include "document/pdf/TextSVG.h"

#include <gtest/gtest.h>

namespace vd::test {
namespace {

using Items = std::vector<std::string>;

// Arabic letters, drawn left to right as PDF draws them.
const std::string A = "\u0627", B = "\u0628", T = "\u062A";

// The line is reversed item by item, but a number moves as one block: 1 2 . 5 space B A becomes A
// B space 1 2 . 5. A leading point stays with its digits, and a bracket is not mirrored.
TEST(TextSVG, RightToLeftItemsReadInReverseWithNumbersKept) {
  struct Case {
    Items drawn;
    Items read;
  };
  const Case cases[] = {
      {{"1", "2", ".", "5", " ", B, A}, {A, B, " ", "1", "2", ".", "5"}},
      {{".", "1", "2", " ", B, A}, {A, B, " ", ".", "1", "2"}},
      // Arabic-Indic digits are digits, and the Arabic separators join them like "." and ",".
      {{"\u0662", "\u0660", "\u0661", "\u0669", " ", B, A}, {A, B, " ", "\u0662", "\u0660", "\u0661", "\u0669"}},
      {{"\u0661", "\u066C", "\u0665", "\u0660", "\u0660", "\u066B", "\u0665", " ", T},
       {T, " ", "\u0661", "\u066C", "\u0665", "\u0660", "\u0660", "\u066B", "\u0665"}},
      {{"\u06F1", "\u06F2", " ", T}, {T, " ", "\u06F1", "\u06F2"}},
      // A Latin word keeps its letters' order; separators between words do not join them.
      {{"P", "D", "F", " ", B}, {B, " ", "P", "D", "F"}},
      {{"a", " ", "b", " ", B}, {B, " ", "b", " ", "a"}},
      {{B, "(", A}, {A, "(", B}},
  };
  for (const auto& c : cases) EXPECT_EQ(files::readingOrder(c.drawn), c.read);
}

TEST(TextSVG, ElementTextIsPlainEscapedXml) {
  struct Case {
    std::string text;
    bool rtl;
    std::string written;
  };
  // Presentation forms become base letters in either direction. Keheh and Farsi yeh become Arabic
  // kaf and yeh in right-to-left text, but stay when a letter such as peh accompanies them. The
  // explicit length 8 carries the zero byte past the string constructor.
  const Case cases[] = {
      {"\uFEFB", true, "\u0644\u0627"},
      {"\uFE91\uFE8E", false, "\u0628\u0627"},
      {"\uFB1D", true, "\uFB1D"},
      {"\u06A9\u06CC", true, "\u0643\u064A"},
      {"\u06A9\u06CC\u067E", true, "\u06A9\u06CC\u067E"},
      {"\u06A9", false, "\u06A9"},
      {"a&b<c>d\"", false, "a&amp;b&lt;c&gt;d\""},
      {"a\uFFFDb", false, "ab"},
      {std::string("a\0b\x01\x1F\t\n", 8), false, "ab\t\n"},
      {"a\xEF\xBF\xBE\xEF\xBF\xBF" "b", false, "ab"},
      {"a\xFF\xC3(b\xED\xA0\x80", false, "a(b"},
      {"\U0001F600", false, "\U0001F600"},
  };
  for (const auto& c : cases) EXPECT_EQ(files::elementText(c.text, c.rtl), c.written) << c.text;

  // Unlike element text, an attribute escapes the double quote and replaces an invalid byte with
  // U+FFFD instead of dropping it.
  EXPECT_EQ(files::attributeText("A&\"B<C>\x01\xFF"), "A&amp;&quot;B&lt;C>\uFFFD");
}

}  // namespace
}  // namespace vd::test
