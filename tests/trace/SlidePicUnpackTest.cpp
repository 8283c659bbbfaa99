// The picture inside PowerPoint's drawing package, read from zip archives built here: vector and
// raster pictures, crops, and packages that try to reach outside themselves or to exhaust memory.
#include "document/trace/SlidePic.h"
#include "tests/support/PeakMemory.h"
#include "tests/trace/ZipBuilder.h"

#include <gtest/gtest.h>

#include <optional>

namespace vd::files {
namespace {

using test::ZipItem;

constexpr const char* kDrawing = "clipboard/drawings/drawing1.xml";
// By the package convention a part's relationships lie in a _rels folder beside it, under its name
// with ".rels" added.
constexpr const char* kRels = "clipboard/drawings/_rels/drawing1.xml.rels";

// `more` is pasted into the tag as it stands, so it must begin with a space, as in "
// TargetMode=\"External\"". Nothing is escaped.
std::string rel(const std::string& id, const std::string& target, const std::string& more = "") {
  return "<Relationship Id=\"" + id +
         "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" Target=\"" + target +
         "\"" + more + "/>";
}

std::string rels(const std::string& body) {
  return "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
         "relationships\">" +
         body + "</Relationships>";
}

// A picture shape whose fill is `blip`, followed by `rect` (a source rectangle or nothing).
std::string drawing(const std::string& blip, const std::string& rect = "") {
  // `rect` goes between the blip and the stretch, the place a source rectangle has in a picture
  // fill.
  return "<?xml version=\"1.0\"?><a:graphic><a:graphicData><pic:pic><pic:nvPicPr><pic:cNvPr id=\"2\" "
         "name=\"Logo\"/></pic:nvPicPr><pic:blipFill>" +
         blip + rect + "<a:stretch><a:fillRect/></a:stretch></pic:blipFill></pic:pic></a:graphicData></a:graphic>";
}

const std::string kPngBlip = "<a:blip r:embed=\"rId1\"/>";
// The SVG sits in an extension inside the PNG's blip: rId1 is the raster fallback and rId2 the
// vector picture, which is preferred when its target exists.
const std::string kBothBlip =
    "<a:blip r:embed=\"rId1\"><a:extLst><a:ext uri=\"{96DAC541-7B7A-43D3-8B79-37D633B846F1}\"><asvg:svgBlip "
    "xmlns:asvg=\"http://schemas.microsoft.com/office/drawing/2016/SVG/main\" r:embed=\"rId2\"/></a:ext></a:extLst>"
    "</a:blip>";
// Serves raster cases as well: a relationship the drawing does not use changes nothing.
const std::string kBothRels = rels(rel("rId1", "../media/image1.png") + rel("rId2", "../media/image2.svg"));

// The usual package: drawing part, its relationships, and the media files.
std::vector<ZipItem> package(const std::string& drawingXml, const std::string& relsXml,
                             std::vector<ZipItem> media = {{"clipboard/media/image1.png", "PNG"},
                                                           {"clipboard/media/image2.svg", "<svg/>"}}) {
  // Both default media files are present even when the drawing names one, so a wrong choice shows
  // up as the wrong data. `media` is taken by value so its items can be moved out.
  std::vector<ZipItem> items{{"[Content_Types].xml", "<Types/>"}, {kDrawing, drawingXml}, {kRels, relsXml}};
  for (auto& m : media) items.push_back(std::move(m));
  return items;
}

// `crop` holds left, top, right and bottom in that order, in the drawing's own units; a side not
// stated is 0. So l=10000 t=-500 r=20000 gives {10000, -500, 20000, 0}, and b=5 alone gives {0, 0,
// 0, 5}.
struct Expected {
  std::string data;
  std::string ext;
  std::array<double, 4> crop{};
};

// An empty `expected` means the package must be refused; `what` names the row in a failure.
struct Case {
  const char* what;
  std::vector<ZipItem> items;
  std::optional<Expected> expected;
};

TEST(SlidePicUnpack, FindsThePictureAndRefusesWhatLeavesThePackage) {
  // Stored in the archive as etc/passwd for the climbing target. From clipboard/drawings,
  // "../../../" goes one step above the root; a resolver that merely stopped at the root would
  // find this entry and return it, failing the case.
  const std::string outside = "secret";
  // Eight MiB of one byte deflate to a few KiB, close to the format's limit of about 1030 to 1.
  std::string zeros(8 << 20, '\0');
  std::vector<ZipItem> many = package(drawing(kPngBlip), rels(rel("rId1", "../media/image1.png")));
  // The package is valid and its picture is there, so only the number of entries, 5005 with these,
  // can be the reason to refuse it.
  for (int i = 0; i < 5000; ++i) many.push_back({"clipboard/pad/" + std::to_string(i), ""});

  // The flags after an item's content are deflate, link and stated size. In the row on archive
  // order, an entry under _rels and a .txt file come first and must be passed over, and
  // drawing2.xml comes too late to count. The `a:blipFill` row has a name that merely begins with
  // "a:blip", so matching by prefix would wrongly find a picture. The row past its stated size
  // claims 1000 bytes for 100000.
  const std::vector<Case> cases = {
      {"an SVG picture beside its PNG fallback", package(drawing(kBothBlip), kBothRels), Expected{"<svg/>", "svg"}},
      {"a vector picture under another prefix",
       package(drawing("<a:blip r:embed=\"rId1\"><a14:svgBlip r:embed=\"rId2\"/></a:blip>"), kBothRels),
       Expected{"<svg/>", "svg"}},
      {"a cropped PNG, negative insets kept as they are",
       package(drawing(kPngBlip, "<a:srcRect l=\"10000\" t=\"-500\" r=\"20000\"/>"), kBothRels),
       Expected{"PNG", "png", {10000, -500, 20000, 0}}},
      {"the extension in lower case",
       package(drawing(kPngBlip), rels(rel("rId1", "../media/Image1.PNG")), {{"clipboard/media/Image1.PNG", "P"}}),
       Expected{"P", "png"}},
      {"a vector target that is missing falls back to the raster one",
       package(drawing(kBothBlip), rels(rel("rId1", "../media/image1.png") + rel("rId2", "../media/gone.svg"))),
       Expected{"PNG", "png"}},
      {"deflated parts",
       {{kDrawing, drawing(kPngBlip, "<a:srcRect b=\"5\"/>"), true},
        {kRels, rels(rel("rId1", "../media/image1.png")), true},
        {"clipboard/media/image1.png", std::string(4000, 'x'), true}},
       Expected{std::string(4000, 'x'), "png", {0, 0, 0, 5}}},
      {"the first drawing part in the archive's order",
       {{"clipboard/drawings/_rels/x.xml", "<x/>"},
        {"clipboard/drawings/drawing0.txt", "<x/>"},
        {kDrawing, drawing(kPngBlip)},
        {"clipboard/drawings/drawing2.xml", drawing("<a:blip r:embed=\"rId2\"/>")},
        {kRels, kBothRels},
        {"clipboard/media/image1.png", "PNG"}},
       Expected{"PNG", "png"}},
      {"a drawing part of megabytes in one element",
       {{kDrawing, drawing("<a:blip " + std::string(8 << 20, 'x') + " r:embed=\"rId1\"/>")},
        {kRels, kBothRels},
        {"clipboard/media/image1.png", "PNG"}},
       Expected{"PNG", "png"}},
      {"a fill element is no picture", package(drawing("<a:blipFill r:embed=\"rId1\"/>"), kBothRels), std::nullopt},
      {"no drawing part", {{"clipboard/media/image1.png", "PNG"}}, std::nullopt},
      {"a target that climbs out of the package",
       package(drawing(kPngBlip), rels(rel("rId1", "../../../etc/passwd")), {{"etc/passwd", outside}}),
       std::nullopt},
      {"an absolute target",
       package(drawing(kPngBlip), rels(rel("rId1", "/clipboard/media/image1.png"))), std::nullopt},
      {"an outside address", package(drawing(kPngBlip), rels(rel("rId1", "file:///etc/passwd"))), std::nullopt},
      {"an external relationship",
       package(drawing(kPngBlip), rels(rel("rId1", "../media/image1.png", " TargetMode=\"External\""))),
       std::nullopt},
      {"a picture that is a link",
       package(drawing(kPngBlip), rels(rel("rId1", "../media/image1.png")),
               {{"clipboard/media/image1.png", "/etc/passwd", false, true}}),
       std::nullopt},
      {"a drawing part that is a link",
       {{kDrawing, "/etc/passwd", false, true}, {kRels, kBothRels}, {"clipboard/media/image1.png", "PNG"}},
       std::nullopt},
      {"a picture that expands a thousandfold",
       package(drawing(kPngBlip), rels(rel("rId1", "../media/image1.png")),
               {{"clipboard/media/image1.png", zeros, true}}),
       std::nullopt},
      {"a picture that expands past its stated size",
       package(drawing(kPngBlip), rels(rel("rId1", "../media/image1.png")),
               {{"clipboard/media/image1.png", std::string(100000, 'a'), true, false, 1000}}),
       std::nullopt},
      {"more entries than a package holds", many, std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = SlidePic::unpack(test::zipArchive(c.items));
    // Fatal, because the lines below read through both optionals and need them to agree.
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.what;
    if (!got) continue;
    EXPECT_EQ(got->data, c.expected->data) << c.what;
    EXPECT_EQ(got->ext, c.expected->ext) << c.what;
    EXPECT_EQ(got->crop, c.expected->crop) << c.what;
  }
}

TEST(SlidePicUnpack, BrokenArchivesGiveNothing) {
  std::string whole = test::zipArchive(package(drawing(kPngBlip), kBothRels));
  // Shows that the intact archive unpacks, so each refusal below comes from the damage alone.
  ASSERT_TRUE(SlidePic::unpack(whole));
  // Nothing at all, the bare signature of the end record, an archive short of its last byte, one
  // cut in half, and bytes with no zip structure.
  for (std::string bytes : {std::string(), std::string("PK\x05\x06"), whole.substr(0, whole.size() - 1),
                            whole.substr(0, whole.size() / 2), std::string(100, '\xff')})
    EXPECT_FALSE(SlidePic::unpack(bytes)) << bytes.size();
  // A corrupted picture fails its checksum.
  std::string flipped = whole;
  // The picture is stored without deflating, so its text can be found in the archive. The part
  // names are in lower case, so the first "PNG" is the content; it becomes "QNG" while the headers
  // keep the old checksum.
  flipped[flipped.find("PNG")] = 'Q';
  EXPECT_FALSE(SlidePic::unpack(flipped));
}

// A zip bomb costs no more memory than the sizes a package may hold: a stream that expands far
// past its stated size stops there, and one that states a huge ratio is not expanded at all.
TEST(SlidePicUnpack, BombsAreNotExpanded) {
  std::string zeros(64 << 20, '\0');
  // The first size is a lie, so expansion has to stop at 1000 bytes. The second is true, and the
  // ratio it gives against the packed size is reason enough to refuse.
  for (int64_t declared : {int64_t(1000), int64_t(zeros.size())}) {
    std::string bomb = test::zipArchive(package(drawing(kPngBlip), rels(rel("rId1", "../media/image1.png")),
                                                {{"clipboard/media/image1.png", zeros, true, false, declared}}));
    // The archive is built before measuring, so only unpacking counts. Expanding all 64 MiB would
    // go far beyond the 16 allowed.
    EXPECT_LT(test::peakGrowthMiB([&] { (void)SlidePic::unpack(bomb); }), 16u) << declared;
    // Unpacked again outside the measurement, where the result was thrown away.
    EXPECT_FALSE(SlidePic::unpack(bomb));
  }
}

}  // namespace
}  // namespace vd::files
