#include "common/Files.h"
#include "common/Text.h"
#include "tests/pdf/PdfTestSupport.h"

#include <gtest/gtest.h>

namespace vd::test {
namespace {

// Helvetica without widths: every one-byte code is 500/1000 em wide.
const char* kHelvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";

struct TextPage {
  std::string fonts;  // the entries of the /Font resource dictionary
  PdfFixture pdf;

  explicit TextPage(const std::string& font = kHelvetica) { fonts = "/F1 " + pdf.object(font); }
  void add(const std::string& name, const std::string& font) { fonts += " /" + name + " " + pdf.object(font); }
  Json convert(const std::string& content) {
    pdf.page(content, "<< /Font << " + fonts + " >> >>");
    auto records = files::PDFToSVG::convert(pdf.bytes(), 60);
    return records.empty() ? Json() : records.back();
  }
};

TEST(Text, PlainRunCarriesExactlyTheStandardAttributes) {
  TextPage page;
  Json record = page.convert("BT /F1 12 Tf 72 700 Td (Hi) Tj ET");
  EXPECT_EQ(body(record),
            R"(<text x="72" y="92" font-family="Helvetica" font-size="12" font-weight="400" fill="#000000" )"
            R"(data-ps="Helvetica" data-w="12" data-dir="ltr" data-known="0" xml:space="preserve">Hi</text>)");
  EXPECT_EQ(record["words"], 1);
  EXPECT_EQ(record["text"], 0);
}

TEST(Text, StateAndStyleReachTheAttributes) {
  struct Case {
    const char* content;
    const char* attributes;  // expected somewhere in the element
  };
  const Case cases[] = {
      {"BT /F1 12 Tf 0.6 Tc 72 700 Td (Hi) Tj ET", R"(data-tr="50")"},
      {"BT /F1 10 Tf 100 Tw 72 700 Td (a b) Tj ET", R"(data-w="115")"},
      {"BT /F1 12 Tf 0 1 0 rg 72 700 Td (Hi) Tj ET", R"(fill="#00FF00")"},
      {"BT /F1 12 Tf 1 Tr 0 0 1 RG 72 700 Td (Hi) Tj ET", R"(fill="#0000FF")"},
      {"BT /F1 12 Tf 0 -1 1 0 72 700 Tm (Hi) Tj ET", R"x(transform="rotate(90 72 92)")x"},
      {"BT /F1 12 Tf 200 Tz 72 700 Td (Hi) Tj ET", R"(data-w="24")"},
      {"BT /F1 12 Tf 72 700 Td 3 Ts (Hi) Tj ET", R"(y="89")"},
      {"2 0 0 2 0 0 cm BT /F1 6 Tf 36 350 Td (Hi) Tj ET", R"(x="72" y="92" font-family="Helvetica" font-size="12")"},
  };
  for (const auto& c : cases) {
    TextPage page;
    EXPECT_NE(body(page.convert(c.content)).find(c.attributes), std::string::npos) << c.content;
  }
  TextPage page;
  std::string small = body(page.convert("BT /F1 12 Tf 0.005 Tc 72 700 Td (Hi) Tj ET"));
  EXPECT_EQ(small.find("data-tr"), std::string::npos);
}

TEST(Text, GlyphsJoinIntoRunsAndGapsBecomeSpaces) {
  struct Case {
    const char* content;
    std::vector<std::string> texts;
  };
  // At size 10 a glyph is 5 wide; a gap above 1.5 is a space, one of 9 or more a new run.
  const Case cases[] = {
      {"BT /F1 10 Tf 0 700 Td (ab) Tj (cd) Tj ET", {"abcd"}},
      {"BT /F1 10 Tf 0 700 Td (ab) Tj 13 0 Td (cd) Tj ET", {"ab cd"}},
      {"BT /F1 10 Tf 0 700 Td (ab) Tj 18.9 0 Td (cd) Tj ET", {"ab cd"}},
      {"BT /F1 10 Tf 0 700 Td (ab) Tj 11.4 0 Td (cd) Tj ET", {"abcd"}},
      {"BT /F1 10 Tf 0 700 Td (ab) Tj 11.6 0 Td (cd) Tj ET", {"ab cd"}},
      {"BT /F1 10 Tf 0 700 Td [(ab) -200 (cd)] TJ ET", {"ab cd"}},
      {"BT /F1 10 Tf 0 700 Td [(ab) -300 (cd)] TJ ET", {"ab cd"}},
      {"BT /F1 10 Tf 0 700 Td (ab ) Tj 18 0 Td (cd) Tj ET", {"ab cd"}},
      {"BT /F1 10 Tf 0 700 Td (ab) Tj 19 0 Td (cd) Tj ET", {"ab", "cd"}},
      {"BT /F1 10 Tf 0 700 Td (ab) Tj -10 -12 Td (cd) Tj ET", {"ab", "cd"}},
      // A run survives BT and Q; only ET or a glyph that does not join writes it.
      {"BT /F1 10 Tf ET q BT 0 700 Td (ab) Tj Q BT 10 700 Td (cd) Tj ET", {"abcd"}},
      {"BT /F1 10 Tf 0 700 Td (ab) Tj ET BT 10 700 Td (cd) Tj ET", {"ab", "cd"}},
      {"BT /F1 10 Tf 0 700 Td (ab) Tj 1 0 0 rg (cd) Tj ET", {"ab", "cd"}},
      {"BT /F1 10 Tf 0 700 Td (ab) Tj /F1 11 Tf (cd) Tj ET", {"ab", "cd"}},
      {"BT /F1 10 Tf 0 700 Td (ab) Tj /F2 10 Tf (cd) Tj ET", {"ab", "cd"}},
      {"BT /F1 10 Tf 0 700 Td (ab) Tj /F3 10 Tf (cd) Tj ET", {"abcd"}},
      // TJ numbers move the position whatever the word spacing.
      {"BT /F1 10 Tf 100 Tw 0 700 Td (a) Tj [-1000 (b)] TJ ET", {"a", "b"}},
      // Invisible glyphs move the position but write nothing.
      {"BT /F1 10 Tf 0 700 Td (ab) Tj 3 Tr (x) Tj 0 Tr (cd) Tj ET", {"ab cd"}},
      {"BT /F1 10 Tf 0 700 Td 7 Tr (xy) Tj ET", {}},
      // No font: nothing shown and nothing advanced.
      {"BT 0 700 Td (xy) Tj /F1 10 Tf (ab) Tj ET", {"ab"}},
      {"BT /Missing 10 Tf 0 700 Td (xy) Tj ET", {}},
      // The quote operators move to the next line first.
      {"BT /F1 10 Tf 12 TL 0 700 Td (ab) Tj (cd) ' ET", {"ab", "cd"}},
      {"BT /F1 10 Tf 12 TL 0 700 Td (ab) Tj 0 0 (cd) \" ET", {"ab", "cd"}},
      {"BT /F1 10 Tf 0 700 Td (ab) Tj 0 -12 TD (cd) Tj T* (ef) Tj ET", {"ab", "cd", "ef"}},
  };
  for (const auto& c : cases) {
    TextPage page;
    page.add("F2", kHelvetica);
    page.fonts += " /F3 " + page.fonts.substr(4, page.fonts.find(" /F2") - 4);
    EXPECT_EQ(texts(page.convert(c.content)), c.texts) << c.content;
  }
}

TEST(Text, WhitespaceRunsAreCountedNotWritten) {
  TextPage page;
  Json record = page.convert("BT /F1 10 Tf 0 700 Td (  ) Tj ET BT 0 600 Td (ab) Tj ET");
  EXPECT_EQ(texts(record), std::vector<std::string>{"ab"});
  EXPECT_EQ(record["text"], 1);
  EXPECT_EQ(record["words"], 1);
}

TEST(Text, RunLeftOpenAtTheEndOfThePageIsWritten) {
  TextPage page;
  Json record = page.convert("BT /F1 10 Tf 0 700 Td (open) Tj");
  EXPECT_EQ(texts(record), std::vector<std::string>{"open"});
  EXPECT_EQ(record["words"], 1);
}

TEST(Text, HiddenOptionalContentMovesButWritesNothing) {
  PdfFixture pdf;
  std::string group = pdf.object("<< /Type /OCG /Name (off) >>");
  pdf.catalog("OCProperties", "<< /OCGs [" + group + "] /D << /OFF [" + group + "] >> >>");
  std::string font = pdf.object(kHelvetica);
  pdf.page("BT /F1 10 Tf 0 700 Td (ab) Tj /OC /P1 BDC (x) Tj EMC (cd) Tj ET",
           "<< /Font << /F1 " + font + " >> /Properties << /P1 " + group + " >> >>");
  auto records = files::PDFToSVG::convert(pdf.bytes(), 60);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(texts(records[0]), std::vector<std::string>{"ab cd"});
}

TEST(Text, CidFontOfAnAdobeCollectionWithoutToUnicodeIsDrawn) {
  // A Chinese font as XeTeX embeds it: a CFF program, Identity-H codes that are CIDs of
  // Adobe-GB1, no ToUnicode, and a name with a subset tag and the CMap's name.
  auto program = readFile("/usr/share/fonts/opentype/cantarell/Cantarell-Regular.otf");
  ASSERT_TRUE(program);
  PdfFixture pdf;
  std::string descriptor = pdf.object(
      "<< /Type /FontDescriptor /FontName /ABCDEF+QuxSong-Regular /Flags 4 /FontBBox [0 -120 1000 880] "
      "/ItalicAngle 0 /Ascent 880 /Descent -120 /CapHeight 700 /StemV 80 /FontFile3 " +
      pdf.stream("<< /Subtype /OpenType >>", *program) + " >>");
  std::string font = pdf.object(
      "<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+QuxSong-Regular-Identity-H /Encoding /Identity-H "
      "/DescendantFonts [<< /Type /Font /Subtype /CIDFontType0 /BaseFont /ABCDEF+QuxSong-Regular /CIDSystemInfo "
      "<< /Registry (Adobe) /Ordering (GB1) /Supplement 5 >> /DW 1000 /FontDescriptor " + descriptor + " >>] >>");
  pdf.page("BT /F1 12 Tf 72 700 Td <11CF0ED3> Tj ET", "<< /Font << /F1 " + font + " >> >>");
  auto records = files::PDFToSVG::convert(pdf.bytes(), 60);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(body(records[0]),
            R"(<text x="72" y="92" font-family="QuxSong" font-size="12" font-weight="400" fill="#000000" )"
            R"(data-ps="QuxSong-Regular" data-w="24" data-dir="ltr" data-known="0" xml:space="preserve">)"
            "\u4E2D\u6587</text>");
  EXPECT_EQ(records[0]["words"], 1);
}

TEST(Text, MarkupAndCharactersXmlRefusesNeverReachTheSvg) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* text;
  };
  // Differences give codes names whose text is markup, controls or invalid UTF-8.
  TextPage page(R"(<< /Type /Font /Subtype /Type1 /BaseFont /A#22B#3CC#01#FF /Encoding << /Differences
      [1 /ampersand /less /greater /quotedbl /uni0000 /uniFFFE /#FF /uniFFFD /uni0009] >> >>)");
  Json record = page.convert(std::string("BT /F1 10 Tf 0 700 Td (\x01\x02\x03\x04\x05\x06\x07\x08\x09) Tj ET"));
  std::string svg = body(record);
  EXPECT_NE(svg.find(">&amp;&lt;&gt;\"\t</text>"), std::string::npos) << svg;
  EXPECT_NE(svg.find(R"(font-family="A&quot;B&lt;C)"), std::string::npos) << svg;
  EXPECT_TRUE(isValidUTF8(record.value("svg", ""))) << svg;
  EXPECT_EQ(svg.find(std::string(1, '\0')), std::string::npos);
}

// A Type 0 font with two-byte codes whose ToUnicode gives Arabic letters, Arabic-Indic digits and
// the Arabic decimal separator; the glyphs are drawn left to right in visual order, or leftward in
// reading order.
TEST(Text, ArabicRunsReadRightToLeftWithNumbersIntact) {
  PdfFixture pdf;
  std::string cmap = pdf.stream("<< >>", R"(/CIDInit /ProcSet findresource begin 12 dict begin begincmap
1 begincodespacerange <0000> <FFFF> endcodespacerange
2 beginbfchar <0001> <0633> <0002> <0646>
endbfchar
1 beginbfrange <0003> <0004> [<0629> <0020>] <0010> <0019> <0660> endbfrange
1 beginbfchar <0020> <066B> endbfchar
endcmap CMapName currentdict /CMap defineresource pop end end)");
  std::string cid = pdf.object(
      "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Amiri-Regular /CIDSystemInfo << /Registry (Adobe) "
      "/Ordering (Identity) /Supplement 0 >> /DW 500 >>");
  std::string font = pdf.object("<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+Amiri-Regular /Encoding "
                                "/Identity-H /DescendantFonts [" + cid + "] /ToUnicode " + cmap + " >>");
  // Drawn: 2 0 1 9 (Arabic-Indic), space, teh marbuta, noon, seen; then 1 2 decimal 5.
  pdf.page("BT /F1 10 Tf 0 700 Td <0012 0010 0011 0019 0004 0003 0002 0001> Tj ET "
           "BT 0 650 Td <0011 0012 0020 0015 0004 0002 0001> Tj ET "
           // Drawn leftward in reading order, as cairo draws: seen noon teh-marbuta space, the
           // number 1 2 left to right, space, seen noon; glyphs are 5 wide.
           "BT 100 600 Td [<0001> 1000 <0002> 1000 <0003> 1000 <0004> 1500 <00110012> 1500 <0004> 1000 <0001> "
           "1000 <0002>] TJ ET "
           // A number whose first digit ends far from the word before it.
           "BT 100 550 Td [<0001> 1000 <0002> 1000 <0004> 2500 <0011001200130014> 3000 <0001>] TJ ET",
           "<< /Font << /F1 " + font + " >> >>");
  auto records = files::PDFToSVG::convert(pdf.bytes(), 60);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(texts(records[0]), (std::vector<std::string>{"\u0633\u0646\u0629 \u0662\u0660\u0661\u0669",
                                                          "\u0633\u0646 \u0661\u0662\u066B\u0665",
                                                          "\u0633\u0646\u0629 \u0661\u0662 \u0633\u0646",
                                                          "\u0633\u0646 \u0661\u0662\u0663\u0664 \u0633"}));
  EXPECT_NE(body(records[0]).find(R"(x="60" y="192")"), std::string::npos) << body(records[0]);
  EXPECT_NE(body(records[0]).find(R"(data-ps="Amiri-Regular")"), std::string::npos);
  EXPECT_NE(body(records[0]).find(R"(data-dir="rtl")"), std::string::npos);
}

// Two-byte codes take their widths from W and DW, get no word spacing, and an odd last byte is a
// one-byte code.
TEST(Text, TwoByteCodesSplitAndMeasure) {
  PdfFixture pdf;
  std::string cmap = pdf.stream("<< >>", "beginbfchar <0020> <0041> <41> <0042> endbfchar");
  std::string font = pdf.object(
      "<< /Type /Font /Subtype /Type0 /BaseFont /Foo /Encoding /Identity-H /DescendantFonts [<< /Subtype "
      "/CIDFontType0 /DW 1000 /W [65 [300]] >>] /ToUnicode " + cmap + " >>");
  pdf.page("BT /F1 10 Tf 50 Tw 0 700 Td <002041> Tj ET", "<< /Font << /F1 " + font + " >> >>");
  auto records = files::PDFToSVG::convert(pdf.bytes(), 60);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(texts(records[0]), std::vector<std::string>{"AB"});
  EXPECT_NE(body(records[0]).find(R"(data-w="13")"), std::string::npos) << body(records[0]);
}

// Tables that a few kilobytes of ranges blow up to billions of codes are cut at two-byte codes
// and charged to the page: the page converts in bounded memory and its text is still written.
TEST(Text, HugeCodeTablesStayBounded) {
  std::string ranges, widths;
  for (uint64_t lo = 0; lo < 0xFFFFFFFFull - 70000; lo += 0x00C00000) {
    char line[64];
    std::snprintf(line, sizeof line, "<%08llX> <%08llX> <0041>\n", (unsigned long long)lo,
                  (unsigned long long)(lo + 69998));
    ranges += line;
    widths += std::to_string(lo) + " " + std::to_string(lo + 69998) + " 600 ";
  }
  PdfFixture pdf;
  std::string cid = pdf.object("<< /Subtype /CIDFontType2 /W [" + widths + "] >>");
  std::string cmap = pdf.stream("<< >>", "beginbfrange\n" + ranges + ranges + ranges + "endbfrange");
  std::string font = pdf.object("<< /Type /Font /Subtype /Type0 /BaseFont /Foo /DescendantFonts [" + cid +
                                "] /ToUnicode " + cmap + " >>");
  std::string content;
  for (int i = 0; i < 50; ++i) content += "BT /F1 10 Tf 0 " + std::to_string(10 * i) + " Td <0000> Tj ET ";
  pdf.page(content, "<< /Font << /F1 " + font + " >> >>");
  std::string bytes = pdf.bytes();

  auto records = files::PDFToSVG::convert(bytes, 60);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["words"], 50);
  EXPECT_NE(body(records[0]).find(R"(data-w="6")"), std::string::npos);
  auto growth = peakGrowthKiB([&] { files::PDFToSVG::convert(bytes, 60); });
  ASSERT_TRUE(growth);
  EXPECT_LT(*growth, 200u * 1024);
}

}  // namespace
}  // namespace vd::test
