/*
 * Checks how a PDF font dictionary becomes a PDFFont: code size, widths, family, weight, style,
 * and the text of its codes. makeFont builds a whole PDF and reads the font back from the page's
 * resources, while cmap runs only the ToUnicode parser on a bare font. Where ToUnicode has text it
 * wins over the encoding or the Adobe character collection; recover() works from an installed
 * face. The installed faces are shared by the whole process, so the test that sets them replaces
 * them with an empty set.
 */
#include "document/pdf/PDFFont.h"
#include "document/pdf/PdfDocument.h"
#include "tests/support/PdfFixture.h"

#include <gtest/gtest.h>

#include <map>

namespace vd::test {
namespace {

using files::PDFFont;
using files::ScanBudget;

// The font built from a font dictionary in PDF syntax; "@cmap" in it stands for a ToUnicode
// stream holding `cmap`.
std::shared_ptr<const PDFFont> makeFont(std::string dict, const std::string& cmap = "") {
  // When cmap is given, dict must contain "@cmap": otherwise find returns npos and replace throws.
  // The stream is added first because its reference goes into the dictionary text.
  PdfFixture pdf;
  if (!cmap.empty()) dict.replace(dict.find("@cmap"), 5, pdf.stream("<< >>", cmap));
  pdf.page("", "<< /Font << /F1 " + pdf.object(dict) + " >> >>");
  std::string bytes = pdf.bytes();
  auto document = files::PdfDocument::open(bytes);
  ScanBudget budget;
  // Pages are numbered from 1. The document is local, so the returned font has to work after it is
  // gone.
  return PDFFont::make(document->page(1)->resources().get("Font").get("F1"), budget);
}

std::map<uint32_t, std::string> cmap(const std::string& body, bool twoByte = true) {
  PDFFont font;
  // Set before parsing, because it limits the codes that are kept: up to FFFF with two bytes, up
  // to FF with one.
  font.twoByte = twoByte;
  ScanBudget budget;
  font.parseCMap(body, budget);
  return {font.toUni.begin(), font.toUni.end()};
}

using Map = std::map<uint32_t, std::string>;

TEST(Font, CMapSectionsReadAsTokens) {
  struct Case {
    const char* body;
    Map expected;
  };
  // A range gives consecutive characters, so <0000> <0002> <0041> is A, B, C; with an array each
  // code takes its own item. Destinations are UTF-16, where D83D DE00 is one character, and an
  // empty <> is kept as empty text. After D7FF the next value is D800, a surrogate, so code 2 gets
  // no entry.
  const Case cases[] = {
      {"1 beginbfchar <0003> <0020> endbfchar", {{3, " "}}},
      {"beginbfchar <0001> <D83DDE00> <0002> <> <0003> <0041 0042> endbfchar",
       {{1, "\U0001F600"}, {2, ""}, {3, "AB"}}},
      {"beginbfrange <0000> <0002> <0041> endbfrange", {{0, "A"}, {1, "B"}, {2, "C"}}},
      {"beginbfrange <0000> <0001> [<0041> <0042>] endbfrange", {{0, "A"}, {1, "B"}}},
      // Several ranges on one line, and an array broken over lines.
      {"beginbfrange <01> <01> <0041> <05> <06> <0061>\n<10> <11> [<0030>\n<0031>] endbfrange",
       {{1, "A"}, {5, "a"}, {6, "b"}, {0x10, "0"}, {0x11, "1"}}},
      // A ligature: the first code gets the whole text, the last unit counts up after it.
      {"beginbfrange <0005> <0007> <00660066> endbfrange", {{5, "ff"}, {6, "fg"}, {7, "fh"}}},
      // A range wins over a character entry for the same code, whatever their order.
      {"beginbfrange <0001> <0001> <0042> endbfrange beginbfchar <0001> <0041> endbfchar", {{1, "B"}}},
      // Ranges upside down or too wide, codes beyond two bytes and destinations that are no
      // scalar are left out.
      {"beginbfrange <0002> <0001> <0041> <0000> <FFFFFF> <0041> endbfrange", {}},
      {"beginbfchar <10000> <0041> <00FFFF> <0042> endbfchar", {{0xFFFF, "B"}}},
      {"beginbfrange <FFFE> <10001> <0041> endbfrange", {{0xFFFE, "A"}, {0xFFFF, "B"}}},
      {"beginbfrange <0001> <0002> <D7FF> endbfrange", {{1, "\uD7FF"}}},
      // Comments, names, strings and dictionaries between entries are passed over.
      {"/CIDInit /ProcSet findresource begin << /Registry (Adobe) >> % <0009> <0041>\n"
       "beginbfchar <0004> (x) <0044> endbfchar",
       {{4, "D"}}},
      // Unfinished sections and tokens take what came before.
      {"beginbfchar <0001> <0041> <0002>", {{1, "A"}}},
      {"beginbfchar <0001> <00", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(cmap(c.body), c.expected) << c.body;
  // With one-byte codes the range 00FE to 0101 is cut after FF, which leaves two entries.
  EXPECT_EQ(cmap("beginbfrange <00FE> <0101> <0041> endbfrange", false), (Map{{0xFE, "A"}, {0xFF, "B"}}));
}

TEST(Font, CMapFillingIsChargedToThePage) {
  std::string ranges = "beginbfrange\n";
  // 200 ranges of 65,536 codes ask for over 13 million entries from about 4 KB of input.
  for (int i = 0; i < 200; ++i) ranges += "<0000> <FFFF> <0041>\n";
  ranges += "endbfrange";
  PDFFont font;
  font.twoByte = true;
  ScanBudget budget;
  // Filling has to use up nearly all of these 1,048,576 bytes and end below 30,000 entries,
  // although the first range alone asks for 65,536. Entries made before that stay, so code 0 still
  // reads A.
  budget.bytes = 1 << 20;
  font.parseCMap(ranges, budget);
  EXPECT_LT(budget.bytes, 64u);
  EXPECT_LT(font.toUni.size(), 30000u);
  EXPECT_EQ(font.toUni[0], "A");
}

TEST(Font, SimpleFontsReadWidthsAndDifferences) {
  // Widths count up from /FirstChar, and an item that is no number still uses up its code: 32 has
  // 250, /x leaves 33 without a width, 34 has 300. /Differences puts /space and /A at 32 and 33,
  // and the last three names at 65 to 67.
  auto font = makeFont(
      "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Arial-BoldMT /FirstChar 32 /Widths [250 /x 300] "
      "/Encoding << /Differences [32 /space /A 65 /uni0628 /g123 /fi] >> >>");
  EXPECT_FALSE(font->twoByte);
  EXPECT_EQ(font->ps, "Arial-BoldMT");
  EXPECT_EQ(font->family, "Arial");
  EXPECT_EQ(font->weight, 700);
  EXPECT_FALSE(font->italic);
  EXPECT_EQ(font->widths, (std::unordered_map<uint32_t, double>{{32, 250}, {34, 300}}));
  EXPECT_EQ(font->toUni.at(32), " ");
  EXPECT_EQ(font->toUni.at(33), "A");
  EXPECT_EQ(font->toUni.at(65), "\u0628");
  EXPECT_EQ(font->toUni.at(66), "B");  // /g123 has no text: the code keeps its WinAnsi text
  EXPECT_EQ(font->toUni.at(67), "fi");

  // ToUnicode replaces the encoding's text for its codes only; codes beyond one byte are left out.
  auto mapped = makeFont("<< /Type /Font /Subtype /Type1 /BaseFont /Foo /ToUnicode @cmap >>",
                         "beginbfchar <41> <0042> <0141> <0043> endbfchar");
  EXPECT_EQ(mapped->toUni.at(0x41), "B");
  // The cmap does not name this code, so the B is the encoding's own; 0x41 reads B only through
  // ToUnicode.
  EXPECT_EQ(mapped->toUni.at(0x42), "B");
  EXPECT_EQ(mapped->toUni.count(0x141), 0u);
}

TEST(Font, Type3WidthsFollowTheFontMatrix) {
  struct Case {
    const char* matrix;
    double width;
  };
  // The width is multiplied by the matrix's first number and by 1000, which brings it to
  // thousandths: 500 * 0.01 * 1000 = 5000. Without a matrix, or with 0 as that number, it stays as
  // written.
  const Case cases[] = {{"", 500}, {"/FontMatrix [0.001 0 0 0.001 0 0]", 500}, {"/FontMatrix [1 0 0 1 0 0]", 500000},
                        {"/FontMatrix [0.01 0 0 0.01 0 0]", 5000}, {"/FontMatrix [0 0 0 1 0 0]", 500}};
  for (const auto& c : cases) {
    auto font = makeFont(std::string("<< /Type /Font /Subtype /Type3 /FirstChar 65 /Widths [500] ") + c.matrix +
                         " /CharProcs << >> /Resources << >> >>");
    EXPECT_DOUBLE_EQ(font->widths.at(65), c.width) << c.matrix;
  }
}

TEST(Font, Type0FontsReadTheDescendant) {
  auto font = [](const std::string& cid) {
    return makeFont("<< /Type /Font /Subtype /Type0 /BaseFont /Foo /Encoding /Identity-H /DescendantFonts [" + cid +
                    "] >>");
  };
  // /W has two forms: 1 [500 600] gives codes 1 and 2 a width each, and 10 20 700 gives one width
  // to the 11 codes from 10 to 20, so there are 13. /DW is absent and defaults to 1000.
  auto plain = font("<< /Subtype /CIDFontType2 /W [1 [500 600] 10 20 700] >>");
  EXPECT_TRUE(plain->twoByte);
  EXPECT_EQ(plain->dw, 1000);
  EXPECT_TRUE(plain->gidIdentity);
  EXPECT_EQ(plain->widths.size(), 13u);
  EXPECT_EQ(plain->widths.at(2), 600);
  EXPECT_EQ(plain->widths.at(20), 700);

  struct Case {
    const char* w;
    std::unordered_map<uint32_t, double> widths;
  };
  // The range 0 to 70000 is left out whole and reading goes on with 3 3 9, while a short range
  // across an end of the code space is cut: 65534 to 65537 keeps two codes, -2 to 1 keeps 0 and 1.
  // After a name in place of a number nothing more is taken, and an unfinished 3 4 gives nothing.
  const Case cases[] = {
      {"[0 70000 500 3 3 9]", {{3, 9}}},
      {"[1 [500] /x 5 6 7]", {{1, 500}}},
      {"[65534 65537 4]", {{65534, 4}, {65535, 4}}},
      {"[-2 1 8]", {{0, 8}, {1, 8}}},
      {"[99999999999999999999.0 [5] 2 2 6]", {{2, 6}}},
      {"[3 4]", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(font(std::string("<< /Subtype /CIDFontType2 /DW 250 /W ") + c.w + " >>")->widths, c.widths) << c.w;
  }
  // CIDFontType2 has glyph numbers as codes when /CIDToGIDMap is /Identity or absent, as in plain
  // above; CIDFontType0 does not.
  EXPECT_FALSE(font("<< /Subtype /CIDFontType0 >>")->gidIdentity);
  EXPECT_TRUE(font("<< /Subtype /CIDFontType2 /CIDToGIDMap /Identity >>")->gidIdentity);
  // Without /DescendantFonts the codes still have two bytes, but the default width is 0 and not
  // 1000.
  auto none = makeFont("<< /Type /Font /Subtype /Type0 /BaseFont /Foo >>");
  EXPECT_TRUE(none->twoByte);
  EXPECT_EQ(none->dw, 0);
}

TEST(Font, NamesWithoutAnInstalledFaceGiveFamilyWeightAndStyle) {
  struct Case {
    const char* base;
    const char* encoding;  // a Type 0 font's CMap; none for a simple font
    const char* ps;
    const char* family;
    int weight;
    bool italic;
  };
  // Subset tags go first, then a CMap name at the end, which leaves ps; the family is ps without
  // its last "-" part or a style ending such as PSMT. Bold and Black give 700, Light and Medium
  // stay at 400. Names that would become empty are kept, as ABCDEF+ shows. Identity-H goes even
  // under another /Encoding, but GBK-EUC-H stays when /Encoding is Identity-H.
  const Case cases[] = {
      {"ABCDEF+Arial-BoldMT", "", "Arial-BoldMT", "Arial", 700, false},
      {"TimesNewRomanPSMT", "", "TimesNewRomanPSMT", "TimesNewRoman", 400, false},
      {"Helvetica-LightOblique", "", "Helvetica-LightOblique", "Helvetica", 400, true},
      {"Foo-BlackItalic", "", "Foo-BlackItalic", "Foo", 700, true},
      {"ABCDEF+", "", "ABCDEF+", "ABCDEF+", 400, false},
      {"Abc", "", "Abc", "Abc", 400, false},
      // Every subset tag goes, a second one written with "-" too; six capitals before a style
      // word are a family, and without a tag before them nothing marks them as one.
      {"TRBCSV+ICXWUR-CMMI10", "", "CMMI10", "CMMI10", 400, false},
      {"ABCDEF+GHIJKL+Qux-Bold", "", "Qux-Bold", "Qux", 700, false},
      {"CYPDFG+XYDASH-Medium", "", "XYDASH-Medium", "XYDASH", 400, false},
      {"GYCEYW+FZXBSK--GBK1-0", "", "FZXBSK--GBK1-0", "FZXBSK--GBK1", 400, false},
      {"ICXWUR-CMMI10", "", "ICXWUR-CMMI10", "ICXWUR", 400, false},
      // The CMap's name that a Type 0 font's producer appended goes.
      {"QuxRoman12-Bold-Identity-H", "/Identity-H", "QuxRoman12-Bold", "QuxRoman12", 700, false},
      {"ABCDEF+QuxSong-Regular-Identity-V", "/Identity-V", "QuxSong-Regular", "QuxSong", 400, false},
      {"QuxMing-Light-UniGB-UCS2-H", "/UniGB-UCS2-H", "QuxMing-Light", "QuxMing", 400, false},
      {"QuxGothic-Italic-90ms-RKSJ-H", "/90ms-RKSJ-H", "QuxGothic-Italic", "QuxGothic", 400, true},
      {"QuxSans-Identity-H", "/UniJIS-UCS2-H", "QuxSans", "QuxSans", 400, false},
      {"QuxSans-GBK-EUC-H", "/Identity-H", "QuxSans-GBK-EUC-H", "QuxSans-GBK-EUC", 400, false},
      {"Identity-H", "/Identity-H", "Identity-H", "Identity", 400, false},
  };
  for (const auto& c : cases) {
    std::string encoding = c.encoding;
    auto font = makeFont(encoding.empty() ? std::string("<< /Type /Font /Subtype /TrueType /BaseFont /") + c.base + " >>"
                                          : std::string("<< /Type /Font /Subtype /Type0 /BaseFont /") + c.base +
                                                " /Encoding " + encoding + " >>");
    EXPECT_EQ(font->ps, c.ps) << c.base;
    EXPECT_EQ(font->family, c.family) << c.base;
    EXPECT_EQ(font->weight, c.weight) << c.base;
    EXPECT_EQ(font->italic, c.italic) << c.base;
    EXPECT_FALSE(font->known);
  }
}

TEST(Font, CidFontsNamingAnAdobeCollectionReadItsCharacters) {
  struct Case {
    const char* encoding;
    const char* registry;
    const char* ordering;
    uint32_t code;
    const char* text;
  };
  // Under Identity-H or Identity-V the code is a CID, looked up in the collection that registry
  // and ordering name together. Under UniGB-UCS2-H it is not, so 34 has no text there although CID
  // 34 of GB1 is A. One CID may give several characters, as 8295 does.
  const Case cases[] = {
      {"/Identity-H", "Adobe", "GB1", 4559, "\u4E2D"},
      {"/Identity-H", "Adobe", "GB1", 34, "A"},
      {"/Identity-H", "Adobe", "GB1", 30283, "\uA4C6"},
      {"/Identity-H", "Adobe", "GB1", 22048, "\U00020087"},
      {"/Identity-V", "Adobe", "CNS1", 726, "\u6587"},
      {"/Identity-H", "Adobe", "Japan1", 3722, "\u672C"},
      {"/Identity-H", "Adobe", "Japan1", 8295, "XIII"},
      // Without the variation selector the collection adds.
      {"/Identity-H", "Adobe", "Japan1", 1133, "\u9022"},
      {"/Identity-H", "Adobe", "Korea1", 3296, "\uD55C"},
      // The missing glyph, CIDs past the collection, other collections, and codes that are no
      // CIDs have no text.
      {"/Identity-H", "Adobe", "GB1", 0, ""},
      {"/Identity-H", "Adobe", "GB1", 30284, ""},
      {"/Identity-H", "Adobe", "Korea1", 65535, ""},
      {"/Identity-H", "Adobe", "Identity", 34, ""},
      {"/Identity-H", "Adobe", "KR", 34, ""},
      {"/Identity-H", "Qux", "GB1", 34, ""},
      {"/UniGB-UCS2-H", "Adobe", "GB1", 34, ""},
  };
  for (const auto& c : cases) {
    auto font = makeFont(std::string("<< /Type /Font /Subtype /Type0 /BaseFont /Qux /Encoding ") + c.encoding +
                         " /DescendantFonts [<< /Subtype /CIDFontType0 /CIDSystemInfo << /Registry (" + c.registry +
                         ") /Ordering (" + c.ordering + ") /Supplement 5 >> >>] >>");
    EXPECT_EQ(font->codeText(c.code), c.text) << c.ordering << " " << c.code;
  }

  // ToUnicode text wins where it has some.
  auto mapped = makeFont("<< /Type /Font /Subtype /Type0 /BaseFont /Qux /Encoding /Identity-H /ToUnicode @cmap "
                         "/DescendantFonts [<< /Subtype /CIDFontType0 /CIDSystemInfo << /Registry (Adobe) "
                         "/Ordering (GB1) /Supplement 5 >> >>] >>",
                         "beginbfchar <11CF> <0058> <0ED3> <> endbfchar");
  // The cmap is in hexadecimal: 11CF is 4559 and 0ED3 is 3795. The second maps to empty text,
  // which counts as none, so the GB1 text is used, as it is for 34, which the cmap does not name.
  EXPECT_EQ(mapped->codeText(4559), "X");
  EXPECT_EQ(mapped->codeText(3795), "\u6587");
  EXPECT_EQ(mapped->codeText(34), "A");
}

TEST(Font, GlyphNamesAndWinAnsi) {
  struct Case {
    const char* name;
    std::optional<std::string> text;
  };
  // Digits after uni are read in groups of four, so uni00410 gives A and its odd digit is dropped,
  // while uni004 has no full group. D800 is a surrogate and no character. Parts joined by "_" must
  // all have text, so a_foo has none, but "_" alone is itself. The single byte E9 is not valid
  // UTF-8, so it has no text either.
  const Case cases[] = {
      {"A", "A"},         {"uni0041", "A"},   {"uni00410042", "AB"}, {"u1F600", "\U0001F600"},
      {"uD800", {}},      {"foo", {}},        {"hyphen", "-"},      {"quoteright", "\u2019"},
      {"uniD800", {}},    {"u41", {}},        {"ffl", "ffl"},       {"uni004", {}},
      {"\u00E9", "\u00E9"}, {"\xE9", {}},     {"ab", {}},           {"uni00410", "A"},
      // The glyph list, variant suffixes and ligatures of parts.
      {"eacute", "\u00E9"}, {"germandbls", "\u00DF"}, {"minus", "\u2212"}, {"braceleft", "{"},
      {"multiply", "\u00D7"}, {"afii57636", "\u20AA"}, {"alefarabic", "\u0627"}, {"dalethatafpatah", "\u05D3\u05B2"},
      {"one.oldstyle", "1"}, {"uni0628.init", "\u0628"}, {"f_f_l", "ffl"}, {"T_h.liga", "Th"}, {"a_foo", {}},
      {".notdef", {}},      {"_", "_"},
  };
  for (const auto& c : cases) EXPECT_EQ(PDFFont::glyphUnicode(c.name), c.text) << c.name;

  // The codes are int64_t, so values outside a byte, such as -1 and 256, can be asked for; they
  // have no text, like the control codes 31 and 127.
  const std::pair<int64_t, std::optional<std::string>> codes[] = {
      {32, " "}, {126, "~"}, {127, {}}, {128, "\u20AC"}, {129, {}}, {153, "\u2122"}, {152, {}},
      {160, "\u00A0"}, {255, "\u00FF"}, {256, {}}, {-1, {}}, {31, {}}};
  for (const auto& [code, text] : codes) EXPECT_EQ(PDFFont::winAnsi(code), text) << code;
}

// An installed face for the tests: glyph 1 draws "A" and glyph 7 draws alef; glyph names by number.
class FakeFace final : public files::InstalledFace {
 public:
  const std::string& family() const override { return family_; }
  int weight() const override { return 300; }
  bool italic() const override { return true; }
  // 0 is the missing glyph, the answer for characters the face does not have.
  uint32_t glyphFor(char32_t c) const override { return c == 'A' ? 1 : c == 0x0627 ? 7 : 0; }
  // Glyphs 1 and 7 have no name here, so their text can be found only through glyphFor; for 20 to
  // 24 only the name helps.
  std::string glyphName(uint32_t glyph) const override {
    static const std::map<uint32_t, std::string> names{
        {20, "uni06440627.fina"}, {21, "lam_alef.fina"}, {22, ".notdef"}, {23, "uni0628.init"}, {24, "four"}};
    auto found = names.find(glyph);
    return found == names.end() ? "" : found->second;
  }

 private:
  std::string family_ = "Fake Sans";
};

class FakeFonts final : public files::InstalledFonts {
 public:
  std::shared_ptr<const files::InstalledFace> byPostScriptName(std::string_view name) const override {
    // The subset tag must be gone before this lookup: the test's XYZABC+FakeSans-Light matches
    // only without it.
    return name == "FakeSans-Light" ? std::make_shared<FakeFace>() : nullptr;
  }
};

class NoFonts final : public files::InstalledFonts {
 public:
  std::shared_ptr<const files::InstalledFace> byPostScriptName(std::string_view) const override { return nullptr; }
};

TEST(Font, InstalledFacesGiveTheirFactsAndRecoverTexts) {
  // Both sets are static because install takes them by reference, and lookups after this test may
  // still go through the last one installed.
  static const FakeFonts fake;
  static const NoFonts none;
  files::InstalledFonts::install(fake);
  auto font = makeFont("<< /Type /Font /Subtype /Type0 /BaseFont /XYZABC+FakeSans-Light /DescendantFonts "
                       "[<< /Subtype /CIDFontType2 >>] >>");
  auto simple = makeFont("<< /Type /Font /Subtype /TrueType /BaseFont /FakeSans-Light >>");
  // Fonts made after this find no face, while the two above are checked below and still have what
  // they took from it.
  files::InstalledFonts::install(none);

  EXPECT_TRUE(font->known);
  EXPECT_EQ(font->family, "Fake Sans");
  EXPECT_EQ(font->weight, 300);  // the face's own weight class, not a table of style words
  EXPECT_TRUE(font->italic);
  // Glyph 20 gets lam and alef from the digits in its name, glyph 21 the same letters from the
  // parts lam and alef, both without the suffix. A glyph named .notdef and one without a name, 99,
  // give empty text.
  const std::pair<uint32_t, std::string> recovered[] = {
      {1, "A"}, {7, "\u0627"}, {20, "\u0644\u0627"}, {21, "\u0644\u0627"}, {22, ""}, {23, "\u0628"}, {24, "4"}, {99, ""}};
  for (const auto& [code, text] : recovered) EXPECT_EQ(font->recover(code), text) << code;
  // Without glyph numbers as codes nothing is recovered.
  EXPECT_TRUE(simple->known);
  EXPECT_EQ(simple->recover(1), "");
  EXPECT_EQ(simple->recover(20), "");
}

}  // namespace
}  // namespace vd::test
