/*
 * Checks how a PDF becomes page records: which documents open, how many pages are taken, how a
 * single page is located, and how boxes, rotation and inherited entries set a page's size and
 * coordinates. Inputs come from PdfFixture or are written object by object for rawPdf, where an
 * object's number follows its place in the list. PDFToSVG::convert gives a JSON record for each
 * page it can read, and body() supplies the drawn elements to compare.
 */
#include "document/pdf/PdfDocument.h"
#include "tests/pdf/PdfTestSupport.h"

#include <gtest/gtest.h>

namespace vd::test {
namespace {

using files::PDFToSVG;

const std::string kEmptyFrame =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="612pt" height="792pt" viewBox="0 0 612 792"></svg>)";

// Page i draws a rectangle i wide, so the output shows which page it came from.
std::string pagesPdf(int count) {
  PdfFixture pdf;
  for (int i = 1; i <= count; ++i) pdf.page("0 0 " + std::to_string(i) + " 1 re f");
  return pdf.bytes();
}

TEST(Document, UnreadableDocumentsGiveNoPages) {
  PdfFixture noPages;
  PdfFixture locked;
  locked.page("0 0 1 1 re f");
  // The length of 12 keeps the three zero bytes after the nine-character header. The last document
  // needs a user password, which convert is not given.
  const std::string cases[] = {"", "not a pdf at all", std::string("%PDF-1.4\n\0\0\0", 12), noPages.bytes(),
                               locked.encrypted("secret", "owner")};
  for (const auto& bytes : cases) EXPECT_TRUE(PDFToSVG::convert(bytes, 60).empty()) << bytes.size();
}

TEST(Document, EmptyUserPasswordOpens) {
  PdfFixture pdf;
  pdf.page("0 0 10 10 re f");
  auto pages = PDFToSVG::convert(pdf.encrypted("", "owner"), 60);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0]["paths"], 1);
}

TEST(Document, PageLimit) {
  std::string bytes = pagesPdf(75);
  auto pages = PDFToSVG::convert(bytes, 60);
  ASSERT_EQ(pages.size(), 60u);
  // The 60th page's rectangle is 60 wide; SVG counts y from the top, so PDF y 0 becomes 792.
  EXPECT_NE(body(pages[59]).find("M0 792L60 792"), std::string::npos);
  EXPECT_EQ(PDFToSVG::convert(bytes, 0).size(), 0u);
  EXPECT_EQ(PDFToSVG::convert(bytes, -1).size(), 0u);
  EXPECT_EQ(PDFToSVG::convert(pagesPdf(2), 60).size(), 2u);
}

TEST(Document, RecordOfAnEmptyPage) {
  Json page = convertOne("");
  EXPECT_EQ(page["svg"], kEmptyFrame);
  EXPECT_EQ(page["w"], 612);
  EXPECT_EQ(page["h"], 792);
  for (const char* key : {"paths", "text", "words", "images", "clips"}) EXPECT_EQ(page[key], 0) << key;
}

TEST(Document, PageThatCannotBeReadIsLeftOut) {
  // The kids are objects 3, 4 and 5. Object 4 is the number 42 and no page dictionary, so two
  // pages remain, both drawing content stream 6.
  std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 6 0 R >>";
  std::string bytes = rawPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
                              page, "42", page, "<< /Length 10 >>\nstream\n0 0 1 1 re\nendstream"});
  EXPECT_EQ(PDFToSVG::convert(bytes, 60).size(), 2u);
}

// One page is found through the counts of the tree's nodes, as the listing would find it, or by
// the listing where the counts cannot be followed. The pages are told apart by their widths.
TEST(Document, OnePageIsFoundWithoutTheList) {
  // The arguments are the /Count entries of the two inner nodes. Objects 5 to 9 are the pages, two
  // under the first node and three under the second, and a page's width equals its number.
  auto tree = [](const std::string& first, const std::string& second) {
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 5 >>",
                                        "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 6 0 R] " + first + " >>",
                                        "<< /Type /Pages /Parent 2 0 R /Kids [7 0 R 8 0 R 9 0 R] " + second + " >>"};
    for (int width = 1; width <= 5; ++width)
      objects.push_back("<< /Type /Page /MediaBox [0 0 " + std::to_string(width) + " 1] >>");
    return rawPdf(objects);
  };
  // With good counts page 4 is reached by passing over the first node's 2 pages and taking the
  // second page of the next node. A maxPages of 3 also limits the reported count to 3, though the
  // tree has five pages.
  const struct {
    const char* label;
    std::string bytes;
    int number;
    size_t maxPages;
    int pages;
    double width;  // 0: no page
  } cases[] = {
      {"counted", tree("/Count 2", "/Count 3"), 4, 60, 5, 4},
      {"counted, past the last page", tree("/Count 2", "/Count 3"), 6, 60, 5, 0},
      {"counted up to the limit", tree("/Count 2", "/Count 3"), 3, 3, 3, 3},
      {"a count missing: listed", tree("", "/Count 3"), 4, 60, 5, 4},
      {"counts that lead to no page: listed", tree("/Count 2", "/Count 9"), 6, 60, 5, 0},
      {"a negative count: listed", tree("/Count -2", "/Count 3"), 2, 60, 5, 2},
  };
  for (const auto& c : cases) {
    auto document = files::PdfDocument::open(c.bytes, 0);
    ASSERT_TRUE(document) << c.label;
    auto reading = document->reading();
    auto located = document->locate(c.number, c.maxPages);
    EXPECT_EQ(located.pages, c.pages) << c.label;
    EXPECT_EQ(located.page ? located.page->cropBox().w : 0, c.width) << c.label;
  }
}

TEST(Document, DamagedStreamKeepsWhatOtherStreamsDraw) {
  // The first content stream claims FlateDecode but holds plain text, so it draws nothing; the
  // rectangle comes from the second.
  std::string bytes = rawPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                              "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents [4 0 R 5 0 R] >>",
                              "<< /Length 12 /Filter /FlateDecode >>\nstream\nnot deflated\nendstream",
                              "<< /Length 13 >>\nstream\n0 0 10 10 re f\nendstream"});
  auto pages = PDFToSVG::convert(bytes, 60);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(body(pages[0]), R"(<path d="M0 100L10 100L10 90L0 90Z" fill="#000000"/>)");
}

struct SetUpCase {
  const char* entries;
  double w, h;
  const char* elements;  // the line from (a, b) to (c, d) in content
  const char* content;
};

TEST(Document, PageSpaceFromCropBoxAndRotation) {
  // Rotations count modulo 360, so -270 and 450 act as 90. A quarter turn swaps the sides, and the
  // content point (612, 792) lands on (792, 612). Crop box corners may come in either order: [400
  // 500 100 100] is the same 300 by 400 box as [100 100 400 500].
  const SetUpCase cases[] = {
      {"/Rotate 90", 792, 612, R"(<path d="M0 0L792 612")", "0 0 m 612 792 l S"},
      {"/Rotate -270", 792, 612, R"(<path d="M0 0L792 612")", "0 0 m 612 792 l S"},
      {"/Rotate 180", 612, 792, R"(<path d="M612 0L0 792")", "0 0 m 612 792 l S"},
      {"/Rotate 270", 792, 612, R"(<path d="M792 612L0 0")", "0 0 m 612 792 l S"},
      {"/Rotate 450", 792, 612, R"(<path d="M0 0L792 612")", "0 0 m 612 792 l S"},
      {"/CropBox [100 100 400 500]", 300, 400, R"(<path d="M0 0L300 400")", "100 500 m 400 100 l S"},
      {"/CropBox [400 500 100 100] /Rotate 90", 400, 300, R"(<path d="M400 0L0 300")", "100 500 m 400 100 l S"},
      // A crop box reaching past the media box is cut to it.
      {"/CropBox [-50 -50 306 900]", 306, 792, R"(<path d="M0 0L306 792")", "0 792 m 306 0 l S"},
  };
  for (const auto& c : cases) {
    Json page = convertOne(c.content, "<< >>", c.entries);
    EXPECT_EQ(page["w"], c.w) << c.entries;
    EXPECT_EQ(page["h"], c.h) << c.entries;
    // Only the start is compared, as the stroke attributes follow it.
    EXPECT_EQ(body(page).substr(0, std::string(c.elements).size()), c.elements) << c.entries;
  }
}

TEST(Document, InheritedPageEntries) {
  // The page has no box, rotation or resources of its own and takes them from the /Pages node.
  // Turned by 90, the 200 by 100 box is 100 wide and the line along x runs down the page; its
  // width 4 comes from the inherited /A.
  std::string bytes = rawPdf(
      {"<< /Type /Catalog /Pages 2 0 R >>",
       "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 200 100] /Rotate 90 "
       "/Resources << /ExtGState << /A << /LW 4 >> >> >> >>",
       "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>", "<< /Length 19 >>\nstream\n/A gs 0 0 m 5 0 l S\nendstream"});
  auto pages = PDFToSVG::convert(bytes, 60);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0]["w"], 100);
  EXPECT_EQ(pages[0]["h"], 200);
  EXPECT_EQ(body(pages[0]), R"(<path d="M0 0L0 5" fill="none" stroke="#000000" stroke-width="4"/>)");
}

}  // namespace
}  // namespace vd::test
