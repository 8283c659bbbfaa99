/*
 * Checks that codes shown with a simple font come out as the text its encoding defines. A small
 * Type 1 font program is built in memory, with its private part and charstrings encrypted, and
 * embedded through PdfFixture; the page then goes through PDFToSVG::convert, and texts() supplies
 * the strings to compare. The cases also fix which source wins: a named encoding over the
 * program's own, and /Differences over a base encoding.
 */
#include "tests/pdf/PdfTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace vd::test {
namespace {

// Type 1 encryption (eexec with key 55665, charstrings with 4330): each byte XORed with the
// key's high byte, the key then moved on by the cipher byte.
std::string encrypt(const std::string& plain, uint16_t key) {
  std::string out;
  for (unsigned char p : plain) {
    // The cipher byte, not the plain one, feeds the next key. With key 55665 (0xD971) a first zero
    // byte becomes 0xD9.
    auto c = static_cast<unsigned char>(p ^ (key >> 8));
    // The unsigned constants avoid signed overflow, since 65790 * 52845 is past the range of a
    // 32-bit int; the cast then keeps the low 16 bits.
    key = static_cast<uint16_t>((c + key) * 52845u + 22719u);
    out += static_cast<char>(c);
  }
  return out;
}

// A Type 1 font program whose built-in encoding puts alpha at "A", bullet at "B" and
// quotedblleft at "C"; every glyph is an empty 500-unit advance.
std::string type1Program() {
  const char* glyphs[] = {".notdef", "alpha", "bullet", "quotedblleft"};
  // 4 bytes of lenIV, then "0 500 hsbw endchar".
  std::string charstring = encrypt(std::string(4, '\0') + "\x8B\xF8\x88\x0D\x0E", 4330);
  // Decryption drops the first four bytes of this part, so zeros stand there as filler.
  std::string priv = std::string(4, '\0') +
                     "dup /Private 8 dict dup begin\n/RD{string currentfile exch readstring pop}executeonly def\n"
                     "/ND{noaccess def}executeonly def\n/NP{noaccess put}executeonly def\n/lenIV 4 def\n"
                     "/BlueValues [] def\n/MinFeature{16 16}def\n/password 5839 def\n/Subrs 0 array\n"
                     "2 index /CharStrings 4 dict dup begin\n";
  // The number before RD is the byte count of the encrypted charstring, here 4 + 5 = 9. One space
  // alone separates RD from the bytes, as a second would be read as data.
  for (const char* name : glyphs) {
    priv += std::string("/") + name + " " + std::to_string(charstring.size()) + " RD " + charstring + " ND\n";
  }
  priv += "end\nend\nreadonly put\nnoaccess put\ndup /FontName get exch definefont pop\nmark currentfile closefile\n";
  // The clear text ends at eexec, and the encrypted part starts right after the newline. The 512
  // zeros and cleartomark are the usual end of a Type 1 program.
  return "%!PS-AdobeFont-1.0: VdTest 001.000\n11 dict begin\n/FontName /VdTest def\n/PaintType 0 def\n"
         "/FontType 1 def\n/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n/FontBBox {0 0 500 700} readonly def\n"
         "/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\ndup 65 /alpha put\ndup 66 /bullet put\n"
         "dup 67 /quotedblleft put\nreadonly def\ncurrentdict end\ncurrentfile eexec\n" +
         encrypt(priv, 55665) + std::string(512, '0') + "\ncleartomark\n";
}

TEST(Encoding, SimpleFontCodesReadAsTheirEncodingDefines) {
  struct Case {
    const char* name;
    std::string font;  // "@program" stands for an embedded Type 1 program
    std::string shown;
    std::vector<std::string> texts;
  };
  const std::string type1 = "<< /Type /Font /Subtype /Type1 ";
  // A number in /Differences sets the code and the names after it count up. In [102 /braceleft
  // /braceright 106 /bar 2 /multiply] the codes f and g are the braces, j is the bar and 2 the
  // multiplication sign. Codes not listed keep the base encoding: over StandardEncoding 96 becomes
  // e acute, while byte AE is still fi.
  const Case cases[] = {
      {"MacRoman", type1 + "/BaseFont /Times-Roman /Encoding /MacRomanEncoding >>", "caf\x8E na\x95ve",
       {"caf\u00E9 na\u00EFve"}},
      {"glyph list names", type1 + "/BaseFont /Times-Roman /Encoding << /Differences [1 /quotedblleft /eacute "
       "/germandbls /minus /periodcentered /quotedblright] >> >>", "\x01\x02\x03\x04\x05\x06",
       {"\u201C\u00E9\u00DF\u2212\u00B7\u201D"}},
      {"TeX names", type1 + "/BaseFont /CMSY10 /Encoding << /Differences [102 /braceleft /braceright 106 /bar "
       "2 /multiply] >> >>", "f\x02jg", {"{\u00D7|}"}},
      {"variants and ligatures", type1 + "/BaseFont /Foo /Encoding << /Differences [1 /a.sc /f_f_i /uni00410042 "
       "/uni00E9.alt /u1F600] >> >>", "\x01\x02\x03\x04\x05", {"affiAB\u00E9\U0001F600"}},
      {"base encoding under differences", type1 + "/BaseFont /Times-Roman /Encoding << /BaseEncoding "
       "/StandardEncoding /Differences [96 /eacute] >> >>", "'\xAE`\xD0", {"\u2019fi\u00E9\u2014"}},
      {"WinAnsi beyond the Windows subset", type1 + "/BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>",
       "\x8A\x9F\x81\xAD", {"\u0160\u0178\u2022-"}},
      {"Symbol's own encoding", type1 + "/BaseFont /Symbol >>", "abg\xB4", {"\u03B1\u03B2\u03B3\u00D7"}},
      {"embedded program's encoding", type1 + "/BaseFont /VdTest /FontDescriptor << /Type /FontDescriptor "
       "/FontName /VdTest /Flags 4 /FontFile @program >> >>", "ABC", {"\u03B1\u2022\u201C"}},
      {"named encoding over the program's", type1 + "/BaseFont /VdTest /Encoding /WinAnsiEncoding "
       "/FontDescriptor << /Type /FontDescriptor /FontName /VdTest /Flags 4 /FontFile @program >> >>", "ABC",
       {"ABC"}},
      {"no encoding, not embedded", type1 + "/BaseFont /Helvetica >>", "a\x80", {"a\u20AC"}},
  };
  for (const auto& c : cases) {
    PdfFixture pdf;
    std::string font = c.font;
    // Each case has a PDF of its own, so the reference to the embedded program is filled in here;
    // 8 is the length of "@program".
    size_t at = font.find("@program");
    if (at != std::string::npos) font.replace(at, 8, pdf.stream("<< >>", type1Program()));
    std::string shown;
    // Written as a hex string, control bytes and parentheses need no escaping. The bytes are
    // unsigned because a negative char would give a negative index after the shift.
    for (unsigned char b : c.shown) {
      const char* hex = "0123456789ABCDEF";
      shown += hex[b >> 4];
      shown += hex[b & 15];
    }
    pdf.page("BT /F1 10 Tf 0 700 Td <" + shown + "> Tj ET", "<< /Font << /F1 " + pdf.object(font) + " >> >>");
    auto records = files::PDFToSVG::convert(pdf.bytes(), 60);
    ASSERT_EQ(records.size(), 1u) << c.name;
    EXPECT_EQ(texts(records[0]), c.texts) << c.name;
  }
}

// Pages that share a font program read its encoding once and decode alike; a second font with
// the same program but a named encoding keeps its own.
TEST(Encoding, PagesShareTheProgramsEncoding) {
  PdfFixture pdf;
  std::string program = pdf.stream("<< >>", type1Program());
  std::string descriptor = "/FontDescriptor << /Type /FontDescriptor /FontName /VdTest /Flags 4 /FontFile " +
                           program + " >>";
  std::string own = pdf.object("<< /Type /Font /Subtype /Type1 /BaseFont /VdTest " + descriptor + " >>");
  std::string named = pdf.object("<< /Type /Font /Subtype /Type1 /BaseFont /VdTest /Encoding /WinAnsiEncoding " +
                                 descriptor + " >>");
  std::string resources = "<< /Font << /F1 " + own + " /F2 " + named + " >> >>";
  pdf.page("BT /F1 10 Tf 0 700 Td (ABC) Tj ET", resources);
  // /F2 comes first on this page, so its named encoding would show in the /F1 text if the fonts
  // mixed up their tables for the shared program.
  pdf.page("BT /F2 10 Tf 0 700 Td (ABC) Tj ET BT /F1 10 Tf 0 600 Td (CBA) Tj ET", resources);
  auto records = files::PDFToSVG::convert(pdf.bytes(), 60);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(texts(records[0]), std::vector<std::string>{"\u03B1\u2022\u201C"});
  EXPECT_EQ(texts(records[1]), (std::vector<std::string>{"ABC", "\u201C\u2022\u03B1"}));
}

// A font dictionary written inside the resources is one font however often Tf selects it.
TEST(Encoding, DirectFontDictionaryIsOneFont) {
  PdfFixture pdf;
  // The second Tf selects the same font, so ab and cd stay one text. /F2 has an equal dictionary
  // under another name, and its text is separate.
  pdf.page("BT /F1 10 Tf 0 700 Td (ab) Tj /F1 10 Tf (cd) Tj /F2 10 Tf (ef) Tj ET",
           "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> "
           "/F2 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>");
  auto records = files::PDFToSVG::convert(pdf.bytes(), 60);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(texts(records[0]), (std::vector<std::string>{"abcd", "ef"}));
}

}  // namespace
}  // namespace vd::test
