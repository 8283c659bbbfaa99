/*
 * Checks how a shape's style text is read into a Look, how a Look is written back as a line
 * description, and how the colour and number helpers treat odd input. The text is a run of tokens:
 * an upper-case letter opens a group, and the tokens after it are taken by position. lineSpec then
 * gives colour:width:opacity, "none" for no line, or "-" when the look comes from another shape.
 * Without style tokens it uses the page's stroke and width. Bad input falls back to a default in
 * these tables and raises no error.
 */
#include "companion/gradient/Format.h"
#include "companion/gradient/Look.h"

#include <gtest/gtest.h>

namespace vd::companion::GradTemplate {
namespace {

// A bad colour becomes black, while a missing width stays empty: "S #ff0000" gives "#FF0000::1".
// The second number after O is the stroke's opacity, so "O 1 0.333333" ends the result with
// 0.3333. In "S M 0 0" the M is taken as the stroke, which is no colour, and the first 0 as the
// width.
TEST(GradLook, LineSpecForms) {
  struct Case { const char* part; const char* pageStroke; const char* pageWidth; const char* want; };
  const Case cases[] = {
      // No style tokens: the page's line.
      {"M 0 0 L 1 1", "#1F1F1F", "1", "#1F1F1F:1:1"},
      {"M 0 0", "none", "1", "none"},
      {"M 0 0", "NoNe", "1", "none"},
      {"M 0 0", "", "1", "none"},
      {"M 0 0", "#abc", "2.5", "#AABBCC:2.5:1"},
      // The look's own line.
      {"S", "#1F1F1F", "1", "none"},
      // Arguments are taken by position, whatever they are.
      {"S M 0 0", "#1F1F1F", "1", "#000000:0:1"},
      {"S #ff0000", "#1F1F1F", "1", "#FF0000::1"},
      {"S #ff0000 2 none O 1 0.5", "#1F1F1F", "1", "#FF0000:2:0.5"},
      {"O 1 0.333333 S #abc 1.5", "#1F1F1F", "1", "#AABBCC:1.5:0.3333"},
      {"S none 2 none", "#1F1F1F", "1", "none"},
      {"S NONE 2 none R s1", "#1F1F1F", "1", "none"},
      {"T 1 2 3 4 5 6 7 S #00ff00 1", "#1F1F1F", "1", "#00FF00:1:1"},
      {"S\xE2\x80\xA8#00ff00\v3\f", "#1F1F1F", "1", "#00FF00:3:1"},
      // A look taken from another shape: the add-in settles the line.
      {"R s7", "#1F1F1F", "1", "-"},
      {"L s7 M 0 0", "none", "1", "-"},
      // Not keywords.
      {"s #ff0000 1", "#1F1F1F", "1", "#1F1F1F:1:1"},
      // Three characters that are not hex digits are no colour.
      {"S #xyz 2", "#1F1F1F", "1", "#000000:2:1"},
      {"M 0 0", "#xyz", "1", "#000000:1:1"},
  };
  for (const auto& c : cases) EXPECT_EQ(Look(c.part).lineSpec(c.pageStroke, c.pageWidth), c.want) << c.part;
}

TEST(GradLook, WidthCannotForgeTemplateLines) {
  // Tabs and line breaks are dropped from the width and the rest is joined: "1\tk9\r\n2\n" becomes
  // "1k92". Kept, they would split the line that this text is written into.
  EXPECT_EQ(Look("M 0 0").lineSpec("#000000", "1\tk9\r\n2\n"), "#000000:1k92:1");
  Look own;
  own.stroke = "#000000";
  own.width = "3\t\n";
  // The look has its own stroke, so the page's "none" does not count.
  EXPECT_EQ(own.lineSpec("none", "1"), "#000000:3:1");
}

TEST(GradLook, FieldsFromTokens) {
  // Style tokens end at the M that begins the path, so the S and K after it set nothing. The next
  // check but two shows that a small m ends them as well.
  Look bare("M S #ff0000 1 none K g");
  EXPECT_FALSE(bare.stroke || bare.width || bare.fill || bare.group || bare.ref || bare.lookFrom || bare.grad);
  EXPECT_EQ(bare.fillOpacity, 1);
  EXPECT_EQ(bare.strokeOpacity, 1);
  EXPECT_FALSE(Look("m S #ff0000").stroke);

  // A keyword without arguments sets its fields to empty strings, which differs from leaving them
  // unset as above.
  Look empty("S");
  EXPECT_EQ(empty.stroke, "");
  EXPECT_EQ(empty.width, "");
  EXPECT_EQ(empty.fill, "");

  // A later keyword replaces an earlier one, even with nothing after it: the closing R turns "b"
  // into an empty reference.
  Look marks("K a R b L c K d R");
  EXPECT_EQ(marks.group, "d");
  EXPECT_EQ(marks.ref, "");
  EXPECT_EQ(marks.lookFrom, "c");

  // A comma works as the decimal point, and unreadable or infinite values give 1. Values are not
  // held to the range 0 to 1, as -2 shows. A second O resets both numbers: "O 0.4" puts the stroke
  // back to 1 and does not keep 0.3.
  struct Opacity { const char* part; double fill, stroke; };
  const Opacity opacities[] = {
      {"O 0,5 0,25", 0.5, 0.25}, {"O x y", 1, 1}, {"O 0.5", 0.5, 1}, {"O inf nan", 1, 1},
      {"O 1e999 -2", 1, -2}, {"O 0.2 0.3 O 0.4", 0.4, 1},
  };
  for (const auto& o : opacities) {
    Look look(o.part);
    EXPECT_EQ(look.fillOpacity, o.fill) << o.part;
    EXPECT_EQ(look.strokeOpacity, o.stroke) << o.part;
  }
}

// After G come the type, four coordinates, the number of stops, and then colour, position and
// opacity for each stop. The type is put in upper case. An unreadable coordinate or position gives
// 0, an unreadable opacity 1.
TEST(GradLook, Gradients) {
  struct Case {
    const char* part;
    Grad want;
  };
  const Case cases[] = {
      {"G L 0 0 100 0 2 #000 0 1 #fff 100 0.5", {"L", 0, 0, 100, 0, {{0, "000000", 1}, {1, "FFFFFF", 0.5}}}},
      {"G r 1,5 2 3 4 1 #f00 0.5 0.25", {"R", 1.5, 2, 3, 4, {{0.5, "FF0000", 0.25}}}},
      {"G L 0 0 1 0 0", {"L", 0, 0, 1, 0, {}}},
      {"G", {"", 0, 0, 0, 0, {}}},
      {"G X a b c d 1 #00f x y", {"X", 0, 0, 0, 0, {{0, "0000FF", 1}}}},
      // The count is cut toward zero; a huge one reads while stops remain, a negative one none.
      {"G P 0 0 1 0 2.9 #000 0 1 #fff 1 1 #00f 1 1", {"P", 0, 0, 1, 0, {{0, "000000", 1}, {1, "FFFFFF", 1}}}},
      {"G L 0 0 1 0 1e300 #000 0 1 #fff 1", {"L", 0, 0, 1, 0, {{0, "000000", 1}}}},
      {"G L 0 0 1 0 -3 #000 0 1", {"L", 0, 0, 1, 0, {}}},
      // Only positions above 1.0001 are percentages, and then all of them are.
      {"G L 0 0 1 0 2 #000 1.0001 1 #fff 0.5 1", {"L", 0, 0, 1, 0, {{1.0001, "000000", 1}, {0.5, "FFFFFF", 1}}}},
      {"G L 0 0 1 0 2 #000 50 1 #fff 1.5 1", {"L", 0, 0, 1, 0, {{0.5, "000000", 1}, {0.015, "FFFFFF", 1}}}},
  };
  for (const auto& c : cases) {
    Look look(c.part);
    ASSERT_TRUE(look.grad) << c.part;
    const Grad& g = *look.grad;
    EXPECT_EQ(g.type, c.want.type) << c.part;
    EXPECT_EQ(std::vector<double>({g.ax, g.ay, g.bx, g.by}),
              std::vector<double>({c.want.ax, c.want.ay, c.want.bx, c.want.by})) << c.part;
    // The sizes must match before the loop, which indexes both lists by the length of the first.
    ASSERT_EQ(g.stops.size(), c.want.stops.size()) << c.part;
    for (size_t i = 0; i < g.stops.size(); ++i) {
      // Percentages are divided by 100, so positions are compared with a small tolerance.
      EXPECT_DOUBLE_EQ(g.stops[i].pos, c.want.stops[i].pos) << c.part;
      EXPECT_EQ(g.stops[i].rgb, c.want.stops[i].rgb) << c.part;
      EXPECT_EQ(g.stops[i].alpha, c.want.stops[i].alpha) << c.part;
    }
  }
}

TEST(GradLook, StopListEndsOnlyAtUpperCaseM) {
  // Five stops are announced but M comes after one, and the S behind it is no longer a style
  // token.
  Look endsAtM("G L 0 0 1 0 5 #000 0 1 M S #f00 1");
  ASSERT_TRUE(endsAtM.grad);
  EXPECT_EQ(endsAtM.grad->stops.size(), 1u);
  EXPECT_FALSE(endsAtM.stroke);

  // "m" is read as a stop's colour; reading goes on after the last stop read.
  Look lowerM("G L 0 0 1 0 5 #000 0 1 m 0.5 1 K g");
  ASSERT_TRUE(lowerM.grad);
  ASSERT_EQ(lowerM.grad->stops.size(), 2u);
  EXPECT_EQ(lowerM.grad->stops[1].rgb, "000000");
  // The remaining "K g" is too short for a stop of three tokens, so it is read as a keyword again.
  EXPECT_EQ(lowerM.group, "g");
}

// Spaces, tabs and no-break spaces around the text are dropped, but a line break makes it invalid.
// One leading # is allowed. Three digits are doubled, so "#0a0" gives 00AA00; any other length
// than three or six gives black.
TEST(GradFormat, Hex) {
  struct Case { const char* text; const char* want; };
  const Case cases[] = {
      {"  #abc  ", "AABBCC"}, {"ff8800", "FF8800"}, {"#AbCdEf", "ABCDEF"}, {"\t#0a0\xC2\xA0", "00AA00"},
      {"12345G", "000000"}, {"#1234", "000000"}, {"#xyz", "000000"}, {"#ab", "000000"}, {"", "000000"},
      {"#", "000000"}, {"##abc", "000000"}, {"#ab c", "000000"}, {"#abc\n", "000000"}, {"\r\n#abc", "000000"},
      {"#abc\xE2\x80\xA8", "000000"}, {"+1a", "000000"}, {"#\xC3\xA9\xC3\xA9\xC3\xA9", "000000"},
  };
  for (const auto& c : cases) EXPECT_EQ(hex(c.text), c.want) << c.text;
}

TEST(GradFormat, FmtAndNumber) {
  struct Written { double value; const char* want; };
  // At most four decimals are written, without trailing zeros or an exponent. A tiny negative
  // value keeps its sign when it rounds to zero, while negative zero itself is written as "0".
  const Written written[] = {
      {2.0, "2"}, {0.25, "0.25"}, {0.123456, "0.1235"}, {0.000015, "0"}, {-3, "-3"}, {1.0 / 3, "0.3333"},
      {-0.00001, "-0"}, {-0.0, "0"}, {0.5, "0.5"}, {1e20, "100000000000000000000"}, {-2.5, "-2.5"},
  };
  for (const auto& w : written) EXPECT_EQ(fmt(w.value), w.want) << w.value;

  struct Read { const char* text; std::optional<double> want; };
  // The whole text must be a number: a space before or after it, or a second comma, gives no
  // value. So does anything that is not finite.
  const Read read[] = {
      {"1,5", 1.5}, {"-2", -2}, {"+3", 3}, {".5", 0.5}, {"1e2", 100}, {"", std::nullopt},
      {"1e999", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt}, {"1 ", std::nullopt},
      {"1,5,0", std::nullopt}, {"x", std::nullopt},
      // Read as a C floating-point literal: hexadecimal forms too, and an underflow is 0.
      {"0x1p2", 4}, {"1e-400", 0}, {" 1", std::nullopt},
  };
  for (const auto& r : read) EXPECT_EQ(number(r.text), r.want) << r.text;
}

}  // namespace
}  // namespace vd::companion::GradTemplate
