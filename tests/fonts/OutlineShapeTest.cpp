/*
 * Checks shaping, outlines, face choice and text direction at the level of Fonts, below the HTTP
 * routes. Expected values come from three places: HarfBuzz run on the same font file through
 * ReferenceFont, arithmetic on the size and spacing, and other Fonts calls whose result must
 * agree. Outlines are compared by area and bounds, since equal shapes may be written as different
 * path data. Requests go in as JSON, and `shaped` with its second argument true selects the korvel
 * variant, which differs in kerning, space flags and small capitals.
 */
#include "document/services/fonts/Fonts.h"
#include "document/services/fonts/GlyphPath.h"
#include "document/services/fonts/LineLayout.h"
#include "tests/fonts/FontsReference.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vd::files {
namespace {

using test::Geometry;
using test::ReferenceFont;

// ReferenceFont opens these files directly, so they have to hold the same faces that Fonts finds
// by PostScript name.
const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kCantarell = "/usr/share/fonts/opentype/cantarell/Cantarell-Regular.otf";
const std::string kAmiri = "/usr/share/fonts/opentype/fonts-hosny-amiri/Amiri-Regular.ttf";

void expectSameGeometry(const Geometry& got, const Geometry& want, const std::string& what) {
  // Empty bounds are inverted and huge, so this stops before the comparisons below print
  // meaningless numbers.
  ASSERT_FALSE(got.empty()) << what;
  // The area tolerance is relative, 0.2 percent, because rounding errors grow with the outline.
  // The bounds use an absolute 0.02, a little more than path data rounded to two decimals can
  // shift a point.
  EXPECT_NEAR(got.area, want.area, std::fabs(want.area) * 2e-3) << what;
  EXPECT_NEAR(got.minX, want.minX, 0.02) << what;
  EXPECT_NEAR(got.maxX, want.maxX, 0.02) << what;
  EXPECT_NEAR(got.minY, want.minY, 0.02) << what;
  EXPECT_NEAR(got.maxY, want.maxY, 0.02) << what;
}

// The outline of a sentence covers what the font's own glyphs cover at HarfBuzz's positions:
// TrueType quadratics, CFF cubics and Arabic joining forms with their marks.
TEST(FontOutline, MatchesTheFontsOwnGlyphs) {
  struct Case { std::string ps, file, text; } cases[] = {
      {"DejaVuSans", kDejaVu, "Sphinx of black quartz, judge my vow."},
      {"Cantarell-Regular", kCantarell, "Sphinx of black quartz, judge my vow."},
      {"Amiri-Regular", kAmiri, "\u0628\u0650\u0633\u0652\u0645\u0650 \u0671\u0644\u0644\u0651\u064E\u0647\u0650"},
  };
  const double size = 100;
  for (const auto& c : cases) {
    ReferenceFont ref(c.file);
    double scale = size / ref.upem();
    double asc = ref.ascender() * scale, desc = ref.descender() * scale;
    // A line is 1.2 times the size high, and the ascent plus descent is centred in it. With an
    // ascent of 93 and a descent of 24 at size 100, the spare 3 is split in two and the baseline
    // falls at 1.5 + 93 = 94.5.
    double baseline = (1.2 * size - (asc + desc)) / 2 + asc;
    std::string d = Fonts::outline({{"s", c.text}, {"ps", c.ps}, {"size", size}, {"align", "left"}});
    expectSameGeometry(test::geometryOf(d), ref.outline(c.text, size, baseline), c.ps);
  }
}

TEST(FontShape, GlyphsAndAdvancesMatchHarfBuzz) {
  struct Case { std::string ps, file, text; } cases[] = {
      {"DejaVuSans", kDejaVu, "AVATAR office, Wavy ffi"},
      {"Cantarell-Regular", kCantarell, "Typography: AV To."},
  };
  for (const auto& c : cases) {
    ReferenceFont ref(c.file);
    auto want = ref.shape(c.text);
    Json got = test::shaped({{"s", c.text}, {"ps", c.ps}, {"size", 10}});
    ASSERT_EQ(got["glyphs"].size(), want.size()) << c.ps;
    // Design units become points by size over units per em; the line's width is the plain sum of
    // the advances, without the offsets.
    double scale = 10.0 / ref.upem(), width = 0;
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_DOUBLE_EQ(got["glyphs"][i]["a"].get<double>(), want[i].advance * scale) << c.ps << " " << i;
      EXPECT_DOUBLE_EQ(got["glyphs"][i]["x"].get<double>(), want[i].x * scale) << c.ps << " " << i;
      width += want[i].advance * scale;
    }
    EXPECT_DOUBLE_EQ(got["w"].get<double>(), width);
    EXPECT_DOUBLE_EQ(got["asc"].get<double>(), ref.ascender() * scale);
    EXPECT_DOUBLE_EQ(got["desc"].get<double>(), ref.descender() * scale);
  }
}

// Glyph records of a mixed line, left to right, and the glyph each was made from.
std::vector<std::pair<double, std::string>> glyphsOf(const Json& result) {
  std::vector<std::pair<double, std::string>> out;
  for (const auto& g : result["glyphs"]) out.emplace_back(g["x"].get<double>(), g["d"].get<std::string>());
  return out;
}

// Arabic with numbers: the letters run right to left, the number inside keeps its digits left to
// right, and the records come out sorted from the leftmost glyph.
TEST(FontShape, ArabicWithNumbersInVisualOrder) {
  ReferenceFont ref(kAmiri);
  // Glyph records carry no character, so a digit is recognised by its path data when shaped alone
  // at the same size.
  auto digitShape = [&](const std::string& digit) {
    return test::shaped({{"s", digit}, {"ps", "Amiri-Regular"}, {"size", 20}})["glyphs"][0]["d"];
  };
  // Runs once with European and once with Arabic-Indic digits, since bidi treats them as different
  // classes.
  for (std::string one : {"1", "\u0661"}) {
    std::string two = one == "1" ? "2" : "\u0662";
    std::string text = "\u0639\u0645\u0631\u0647 " + one + two + " \u0633\u0646\u0629";
    Json got = test::shaped({{"s", text}, {"ps", "Amiri-Regular"}, {"size", 20}});
    auto glyphs = glyphsOf(got);
    // The text has eleven characters; the lower bound leaves room for letters that join into
    // ligatures.
    ASSERT_GE(glyphs.size(), 9u);
    for (size_t i = 1; i < glyphs.size(); ++i) EXPECT_LE(glyphs[i - 1].first, glyphs[i].first);
    // The glyph count stands for "not found", which the assertion below relies on.
    size_t at1 = glyphs.size(), at2 = glyphs.size();
    for (size_t i = 0; i < glyphs.size(); ++i) {
      if (glyphs[i].second == digitShape(one)) at1 = i;
      if (glyphs[i].second == digitShape(two)) at2 = i;
    }
    ASSERT_LT(at1, glyphs.size()) << one;
    // Neighbouring records prove that the number was not reversed with the letters around it.
    EXPECT_EQ(at2, at1 + 1) << "digits keep their order, left to right";
    // The first word (logically) is at the right end.
    Json first = test::shaped({{"s", "\u0639\u0645\u0631\u0647"}, {"ps", "Amiri-Regular"}, {"size", 20}});
    // In visual order the last record of the first word is its first letter, and that letter must
    // also end the whole line.
    EXPECT_EQ(glyphs.back().second, first["glyphs"].back()["d"]);
    EXPECT_TRUE(Fonts::rtl(text, "auto"));
  }
}

// A run of more than 30 marks is broken up before shaping: the marks up to the 30th are placed
// as before, the rest after a joiner, and every glyph points into the text as given.
TEST(FontShape, LongRunsOfMarks) {
  auto font = Fonts::ctFont(std::string("DejaVuSans"), std::nullopt, 400, false, 10);
  ASSERT_TRUE(font);
  auto layOut = [&](const std::u16string& text) { return Fonts::layOut({Fonts::TextPiece{text, {*font, {}, 0}}}, false); };
  // One base letter and exactly 30 marks: the longest run that stays in one piece, and so the
  // reference for the longer text.
  const std::u16string thirty = u"a" + std::u16string(30, u'\u0301');
  auto want = layOut(thirty);
  auto got = layOut(thirty + u"\u0301\u0301 b");
  EXPECT_EQ(got.text, thirty + u"\u0301\u0301 b");
  // The text grows by four characters, yet five glyphs are added because the joiner produces one
  // too.
  ASSERT_EQ(got.glyphs.size(), want.glyphs.size() + 5) << "two marks, a space, a letter and the joiner";
  for (size_t i = 0; i < want.glyphs.size(); ++i) {
    EXPECT_EQ(got.glyphs[i].glyph, want.glyphs[i].glyph) << i;
    EXPECT_DOUBLE_EQ(got.glyphs[i].x, want.glyphs[i].x) << i;
    EXPECT_DOUBLE_EQ(got.glyphs[i].y, want.glyphs[i].y) << i;
  }
  // Counted in the text as given: the letter is 0, the 32 marks are 1 to 32, the space is 33 and
  // the b is 34. Had the inserted joiner been counted, both would be one higher.
  EXPECT_EQ(got.glyphs[got.glyphs.size() - 2].index, 33u) << "the space";
  EXPECT_EQ(got.glyphs.back().index, 34u);
  for (const auto& g : got.glyphs) EXPECT_LT(g.index, got.text.size());

  std::string marks = "a";
  for (int i = 0; i < 100; ++i) marks += "\u0301";
  Json korvel = test::shaped({{"s", marks + " b"}, {"ps", "DejaVuSans"}}, true);
  size_t spaces = 0;
  // The space flag is looked up through the glyph's text index, so a shifted index would flag the
  // wrong glyph or none.
  for (const auto& g : korvel["glyphs"]) spaces += g["sp"].get<bool>() ? 1 : 0;
  EXPECT_EQ(spaces, 1u) << "the space found in the text given";
}

TEST(FontShape, MissingGlyphsFallBack) {
  // DejaVu Sans has no Arabic presentation of this ligature word nor CJK; Cantarell no Arabic.
  struct Case { std::string ps, text; } cases[] = {
      {"Cantarell-Regular", "abc \u0628\u0633\u0645"},
      {"KacstArt", "\u0628 Zz"},
  };
  for (const auto& c : cases) {
    Json got = test::shaped({{"s", c.text}, {"ps", c.ps}, {"size", 12}});
    for (const auto& g : got["glyphs"]) EXPECT_GT(g["a"].get<double>(), 0) << c.ps;
    // Every visible character draws something other than the missing-glyph box of the face.
    Json box = test::shaped({{"s", "\U0010FFFD"}, {"ps", c.ps}, {"size", 12}});
    for (const auto& g : got["glyphs"]) EXPECT_NE(g["d"], box["glyphs"][0]["d"]) << c.ps;
  }
}

// An exact PostScript name wins over everything else, so DejaVuSans-Bold is kept although weight
// 100 and italic were asked for. A wrong or differently cased name falls through to the family,
// where weight and slant pick the face. The extreme weights must end at the heaviest and lightest
// face without overflowing when distances are compared.
TEST(FontChoice, FaceByNameThenFamilyThenStandIn) {
  struct Case {
    std::optional<std::string> ps, family;
    int64_t weight;
    bool italic;
    std::string want;
  } cases[] = {
      {"DejaVuSans-Bold", std::nullopt, 100, true, "DejaVuSans-Bold"},
      {"NoSuchFace", "DejaVu Sans", 700, true, "DejaVuSans-BoldOblique"},
      {"NoSuchFace", "DejaVu Sans", 700, false, "DejaVuSans-Bold"},
      {"dejavusans-bold", "DejaVu Sans", 400, false, "DejaVuSans"},
      {std::nullopt, "DejaVu Sans", 200, false, "DejaVuSans-ExtraLight"},
      {std::nullopt, "Cantarell", INT64_MAX, false, "Cantarell-ExtraBold"},
      {std::nullopt, "Cantarell", INT64_MIN, false, "Cantarell-Thin"},
  };
  for (const auto& c : cases) {
    auto font = Fonts::ctFont(c.ps, c.family, c.weight, c.italic, 12);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->face->facts().postScriptName, c.want);
  }
  auto standIn = Fonts::ctFont(std::nullopt, "No Such Family", 400, false, 9);
  ASSERT_TRUE(standIn);
  EXPECT_EQ(standIn->face->facts().postScriptName,
            Fonts::ctFont("", "", 400, false, 9)->face->facts().postScriptName);
  EXPECT_EQ(standIn->size, 9);
}

// An explicit "rtl" or "ltr" overrides the text, and any other word acts like "auto". Then the
// first strongly directional character decides: digits are passed over, Arabic-Indic ones
// included, so "12 a" followed by Arabic is left to right. Text with no such character is left to
// right, and an invalid UTF-8 byte does not decide either.
TEST(FontChoice, Direction) {
  struct Case { std::string text, dir; bool rtl; } cases[] = {
      {"abc", "rtl", true},           {"\u0628", "ltr", false},     {"12 \u0628", "auto", true},
      {"12 a \u0628", "auto", false}, {"123", "auto", false},       {"", "auto", false},
      {"\u0661\u0662 a", "auto", false}, {"\u05D0", "sideways", true}, {"\xff\u0628", "auto", true},
  };
  for (const auto& c : cases) EXPECT_EQ(Fonts::rtl(c.text, c.dir), c.rtl) << c.text << " " << c.dir;
}

TEST(FontPath, PathData) {
  Fonts::Path path;
  EXPECT_EQ(Fonts::svgD(path), "");
  path.moveTo(0, 0);
  path.quadTo(3, 3, 6, 0);
  path.close();
  path.cubicTo(1, 2, 3, 4, 5.555, -6.004);
  path.lineTo(-0.004, 0.125);
  // The quadratic comes out as a cubic: control (3,3) between (0,0) and (6,0) gives (2,2) and
  // (4,2). Numbers are rounded to two decimals with trailing zeros dropped, so 5.555 becomes 5.56
  // and -6.004 becomes -6. A tiny negative such as -0.004 must print as 0, without a minus sign.
  EXPECT_EQ(Fonts::svgD(path), "M0 0C2 2 4 2 6 0ZC1 2 3 4 5.56 -6L0 0.13");
}

Geometry outlineOf(const Json& item) { return test::geometryOf(Fonts::outline(item)); }

TEST(FontOutline, AlignmentScaleAndLines) {
  // "w0" is the width the line is aligned in; "hs" below scales it horizontally.
  Json base = {{"s", "Hi"}, {"ps", "DejaVuSans"}, {"size", 40}, {"w0", 100}};
  double width = test::shaped(base)["w"].get<double>();
  Geometry left = outlineOf(base);
  struct Case { std::string align; double hs; double shift; } cases[] = {
      {"left", 1, 0}, {"auto", 1, 0}, {"bogus", 1, 0}, {"right", 1, 100 - width}, {"center", 1, (100 - width) / 2},
      {"right", 0.5, 100 - width / 2},
  };
  for (const auto& c : cases) {
    Json item = base;
    item["align"] = c.align;
    item["hs"] = c.hs;
    Geometry g = outlineOf(item);
    EXPECT_NEAR(g.minX, left.minX * c.hs + c.shift, 0.02) << c.align << c.hs;
    EXPECT_NEAR(g.maxX - g.minX, (left.maxX - left.minX) * c.hs, 0.03) << c.align << c.hs;
  }
  // A right-to-left line aligns right on its own.
  Json arabic = {{"s", "\u0628\u0633\u0645"}, {"ps", "Amiri-Regular"}, {"size", 40}, {"w0", 100}};
  Geometry autoAligned = outlineOf(arabic);
  arabic["align"] = "right";
  EXPECT_NEAR(outlineOf(arabic).minX, autoAligned.minX, 1e-9);

  // The third line sits two line heights below the first; the empty line keeps its place.
  Json lines = {{"lines", {"A", "", "A"}}, {"ps", "DejaVuSans"}, {"size", 40}, {"lead", 1.5}};
  Geometry one = outlineOf({{"s", "A"}, {"ps", "DejaVuSans"}, {"size", 40}, {"lead", 1.5}});
  Geometry three = outlineOf(lines);
  // Two steps of 1.5 times 40 make 120. The empty line counts as a step but adds no area, so the
  // total below is just twice one letter.
  EXPECT_NEAR(three.maxY - one.maxY, 2 * 1.5 * 40, 0.02);
  EXPECT_NEAR(three.area, 2 * one.area, std::fabs(one.area) * 1e-3);

  EXPECT_EQ(Fonts::outline(Json::object()), "");
  EXPECT_EQ(Fonts::outline({{"lines", {"", ""}}}), "");
  // "s" is one line even with a line feed inside; "lines" of other types fall back to "s".
  EXPECT_NEAR(outlineOf({{"s", "A\nA"}, {"ps", "DejaVuSans"}}).maxY, outlineOf({{"s", "A A"}, {"ps", "DejaVuSans"}}).maxY,
              1e-9);
  // A single member that is not a string discards "lines" as a whole. The empty "s" then takes
  // over, so even the valid "A" is not drawn.
  EXPECT_EQ(Fonts::outline({{"lines", {"A", 1}}, {"s", ""}}), "");
}

TEST(FontShape, TextKeysAndSpacing) {
  Json empty = test::shaped({{"ps", "DejaVuSans"}, {"size", 20}});
  EXPECT_EQ(empty["w"], 0);
  EXPECT_EQ(empty["glyphs"], Json::array());
  // The ascent is reported even without text, so a caller can still place an empty line.
  EXPECT_GT(empty["asc"].get<double>(), 0);

  auto width = [](Json request, bool korvel = false) {
    request["ps"] = "DejaVuSans";
    request["size"] = 20;
    return test::shaped(request, korvel)["w"].get<double>();
  };
  EXPECT_DOUBLE_EQ(width({{"s", "a\nb"}}), width({{"s", "a b"}}));
  // Tracking is in thousandths of the size and is added after every glyph, the last one included:
  // 100 at size 20 is 2 per glyph, or 6 for three. In the next check, 50 adds 1 per glyph, or 3.
  EXPECT_NEAR(width({{"s", "ooo"}, {"track", 100}}), width({{"s", "ooo"}}) + 6, 1e-9);
  EXPECT_NEAR(width({{"s", "ooo"}, {"track", 50}}, true), width({{"s", "ooo"}}) + 3, 1e-9);
  // A kern amount turns the face's pair kerning off; tracking keeps it unless "kern" is "0".
  double kerned = width({{"s", "AVAV"}});
  // A track of 1 adds only 0.02 to each of four glyphs. Any width beyond that comes from pair
  // kerning being turned off, which only the plain variant does.
  EXPECT_GT(width({{"s", "AVAV"}, {"track", 1}}), kerned + 4 * 0.02);
  EXPECT_NEAR(width({{"s", "AVAV"}, {"track", 1}}, true), kerned + 4 * 0.02, 1e-9);
  EXPECT_GT(width({{"s", "AVAV"}, {"kern", "0"}}, true), kerned);
  // Only the string "0" turns kerning off; the number 0 has no effect.
  EXPECT_DOUBLE_EQ(width({{"s", "AVAV"}, {"kern", 0}}, true), kerned);
  EXPECT_DOUBLE_EQ(width({{"s", "AVAV"}, {"kern", "1"}}, true), kerned);
}

TEST(KorvelShape, SpaceFlagsAndSmallCapitals) {
  Json spaced = test::shaped({{"s", "a \u00A0\tb"}, {"ps", "DejaVuSans"}}, true);
  std::vector<bool> flags;
  for (const auto& g : spaced["glyphs"]) flags.push_back(g["sp"].get<bool>());
  // The space, the no-break space and the tab are all flagged, not just U+0020.
  EXPECT_EQ(flags, (std::vector<bool>{false, true, true, true, false}));
  EXPECT_EQ(spaced["glyphs"][3]["d"], "") << "a tab draws nothing";
  // Plain shaping leaves the key out altogether instead of setting it to false.
  EXPECT_FALSE(test::shaped({{"s", "a"}, {"ps", "DejaVuSans"}})["glyphs"][0].contains("sp"));

  auto shaped = [](const std::string& s, double size, bool small) {
    return test::shaped({{"s", s}, {"ps", "DejaVuSans"}, {"size", size}, {"small", small}}, true);
  };
  struct Case { std::string text, asSmall; double smallSize; } cases[] = {
      {"AB 12.", "AB 12.", 10},      // nothing lowercase: unchanged
      {"aB", "A", 7},               // only the lowercase letter, at 0.7 of the size
      {"\u00DF ", "SS", 7},         // sharp s: two capitals in the small face; the space stays a space
      {"\u01C5", "\u01C5", 10},     // a titlecase digraph keeps the base face
  };
  for (const auto& c : cases) {
    Json got = shaped(c.text, 10, true);
    Json want = shaped(c.asSmall, c.smallSize, false);
    // Only the leading glyphs are compared: "aB" has a second glyph that stays at full size, while
    // `want` holds just the small "A".
    ASSERT_GE(got["glyphs"].size(), want["glyphs"].size()) << c.text;
    for (size_t i = 0; i < want["glyphs"].size(); ++i) {
      EXPECT_EQ(got["glyphs"][i]["d"], want["glyphs"][i]["d"]) << c.text << i;
      EXPECT_DOUBLE_EQ(got["glyphs"][i]["a"].get<double>(), want["glyphs"][i]["a"].get<double>()) << c.text << i;
    }
    // The ascent comes from the base size even when every letter is drawn smaller, so small
    // capitals do not move the line.
    EXPECT_DOUBLE_EQ(got["asc"].get<double>(), shaped("", 10, false)["asc"].get<double>());
  }
  Json sharp = shaped("\u00DF ", 10, true);
  // Two characters become three glyphs, so the space moves from position 1 to 2. Its flag has to
  // be looked up in the text after capitalising, because the original has no third character.
  EXPECT_EQ(sharp["glyphs"].size(), 3u);
  EXPECT_TRUE(sharp["glyphs"][2]["sp"].get<bool>()) << "read from the rebuilt text";
}

}  // namespace
}  // namespace vd::files
