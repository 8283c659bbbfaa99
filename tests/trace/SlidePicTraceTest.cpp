// A whole picture trace on the headless host: PowerPoint's copy through the script seam, the
// pasteboard saved and put back, the picture kept in the caches folder and its window opened,
// and every failure shown as an alert.
#include "common/Files.h"
#include "document/base/Settings.h"
#include "document/services/ai/AI.h"
#include "document/trace/PBSnapshot.h"
#include "document/trace/SlidePic.h"
#include "document/windows/DocWindows.h"
#include "platform/Services.h"
#include "tests/support/DocumentFixture.h"
#include "tests/support/PdfFixture.h"
#include "tests/support/PictureFixtures.h"
#include "tests/support/TempHome.h"
#include "tests/trace/FakePasteboard.h"
#include "tests/trace/ZipBuilder.h"

#include <gtest/gtest.h>

#include <functional>

namespace vd::files {
namespace {

namespace fs = std::filesystem;
using test::FakePasteboard;

// PowerPoint behind the script seam: running the copy macro puts `copy` on the pasteboard (when
// there is one) and answers `outcome`.
class CopyMacro final : public platform::AppleScriptRunner {
 public:
  // Takes the board the test also holds, so what the macro puts there is what the trace and the
  // test's checks see.
  CopyMacro(std::shared_ptr<FakePasteboard> board, platform::ScriptOutcome outcome,
            std::vector<std::vector<FakePasteboard::Offer>> copy)
      : board_(std::move(board)), outcome_(std::move(outcome)), copy_(std::move(copy)) {}
  // The script is recorded before anything else, so a test can tell from `sources` whether it ran.
  // The copy lands before the answer goes back, so a snapshot of the user's pasteboard has to be
  // taken before this call. An empty `copy_` leaves the board alone, like a macro that stopped
  // before copying.
  platform::ScriptOutcome execute(const std::string& source) override {
    sources.push_back(source);
    if (!copy_.empty()) board_->copied(copy_);
    return outcome_;
  }
  std::vector<std::string> sources;

 private:
  std::shared_ptr<FakePasteboard> board_;
  platform::ScriptOutcome outcome_;
  std::vector<std::vector<FakePasteboard::Offer>> copy_;
};

// Wraps text as a script that ran to its end. Even an "ERR|" reply is such a value; only a failure
// of the script itself is a `ScriptError`.
platform::ScriptOutcome answer(const std::string& text) { return platform::ScriptValue{text}; }

// A 100 x 10 PNG in PowerPoint's drawing package, cut a tenth from the left and a fifth from
// the right, or an SVG picture beside it.
std::string package(bool vector) {
  // Both media files go into the archive either way, so this markup alone decides whether the PNG
  // or the SVG is the picture.
  std::string blip = vector ? "<a:blip r:embed=\"rId1\"><asvg:svgBlip r:embed=\"rId2\"/></a:blip>"
                            : "<a:blip r:embed=\"rId1\"/>";
  // The insets count thousandths of a percent: l=10000 is 10% and r=20000 is 20%, so 100 pixels
  // lose 10 and 20 and leave 70. Without t and b the height stays 10.
  std::string drawing = "<pic:blipFill>" + blip + "<a:srcRect l=\"10000\" r=\"20000\"/></pic:blipFill>";
  // Targets are relative to the drawing's own folder: "../media/image1.png" seen from
  // clipboard/drawings is clipboard/media/image1.png.
  std::string rels = "<Relationships><Relationship Id=\"rId1\" Target=\"../media/image1.png\"/>"
                     "<Relationship Id=\"rId2\" Target=\"../media/image2.svg\"/></Relationships>";
  return test::zipArchive({{"clipboard/drawings/drawing1.xml", drawing},
                           {"clipboard/drawings/_rels/drawing1.xml.rels", rels},
                           {"clipboard/media/image1.png", test::pngFile(100, 10, test::solidRGBA(100, 10, 0, 0, 255, 255))},
                           {"clipboard/media/image2.svg", "<svg xmlns='http://www.w3.org/2000/svg'/>"}});
}

// The fields after OK are left, top, width, height, rotation, the two flip flags and the shape's
// name, as the origin checked in ACroppedPictureOpensAsATrace shows. The closing bar belongs to
// the reply: a similar one without it is turned down in
// FailedCopiesAlertWithTheUsersClipboardBack. The slash in the name tests how a file name is made
// from it.
const std::string kReply = "OK|10|20|300|150|0|0|1|Logo/Main|";
const std::vector<FakePasteboard::Offer> kUsersCopy = {{"public.utf8-plain-text", "hello"}};

class SlidePicTraceTest : public test::DocumentFixture {
 protected:
  // The Korvel edition serves its pages itself, so its windows open without the companion.
  SlidePicTraceTest() : DocumentFixture(Settings::kKorvelBundleID, "4002") {}
  // The user's copy is on the board before each test starts, so every trace has something to save
  // and put back.
  void SetUp() override {
    DocumentFixture::SetUp();
    fs::create_directories(home_.path() / "Library/Logs");
    board_->copied({kUsersCopy});
  }
  // Windows are closed and the services dropped while the fixture's own parts still stand, so the
  // base comes last. Installing an empty set keeps this test's board and macro from reaching the
  // next one.
  void TearDown() override {
    for (auto& w : ui_->webWindows())
      if (!w->closed) w->close();
    platform::installServices({});
    DocumentFixture::TearDown();
  }

  // Runs one trace with PowerPoint answering `outcome` and copying `copy`.
  std::shared_ptr<CopyMacro> trace(platform::ScriptOutcome outcome,
                                   std::vector<std::vector<FakePasteboard::Offer>> copy = {}) {
    auto macro = std::make_shared<CopyMacro>(board_, std::move(outcome), std::move(copy));
    // Replaces the whole set of services: those not named here are left at their defaults.
    platform::installServices({.appleScript = macro, .pasteboard = board_});
    SlidePic::trace("257", "4");
    EXPECT_TRUE(macro->sources.empty()) << "the trace runs later, on the main queue";
    // Runs the queued trace, so callers can check alerts and the pasteboard at once. Windows are
    // waited for separately with pumpUntil.
    main_->runPending();
    return macro;
  }
  // Returns all alerts since the test began, oldest first; nothing clears them between traces in
  // one test.
  std::vector<std::string> alertTexts() {
    std::vector<std::string> out;
    for (const auto& a : ui_->alerts()) {
      EXPECT_EQ(a.message, "Velk Dravo Korvel");
      out.push_back(a.informative);
    }
    return out;
  }
  // The record of the one document window, once its load has finished.
  Json openedRecord() {
    // An EXPECT, because gtest's ASSERT macros return without a value and cannot stand in a
    // function that returns one. If no record has an origin the caller gets an empty Json.
    EXPECT_TRUE(main_->pumpUntil([&] { return ui_->webWindows().size() == 1; }));
    auto docs = DocWindows::shared().testDocs();
    for (const auto& d : docs)
      if (auto record = DocWindows::shared().doc(d["id"].get<std::string>()); record && record->contains("origin"))
        return *record;
    return Json();
  }
  fs::path slideFolder() { return AI::work() / "slide"; }
  // Compares items, types and data as a whole, so anything left over from PowerPoint's copy fails
  // too.
  void expectUsersCopyBack() { EXPECT_EQ(board_->contents(), std::vector<std::vector<FakePasteboard::Offer>>{kUsersCopy}); }

  test::TempHome home_;
  std::shared_ptr<FakePasteboard> board_ = std::make_shared<FakePasteboard>();
};

TEST_F(SlidePicTraceTest, PowerPointNotRunningEndsInAnAlert) {
  // This system's own script seam: there is no PowerPoint to ask.
  platform::installServices({.pasteboard = board_});
  // Called directly, since the fixture's trace() would install a CopyMacro in place of the
  // system's seam.
  SlidePic::trace("257", "4");
  main_->runPending();
  EXPECT_EQ(alertTexts(), std::vector<std::string>{"PowerPoint is not available on Linux, so the picture cannot be "
                                                   "taken from the slide: save the picture as a file and open that "
                                                   "to trace it."});
  EXPECT_EQ(ui_->selfActivations(), 1);
  // `writes` does not count `copied`: SetUp has already put the user's copy there and the number
  // is still 0.
  EXPECT_EQ(board_->writes, 0);
  expectUsersCopyBack();
  EXPECT_TRUE(ui_->webWindows().empty());
}

TEST_F(SlidePicTraceTest, FailedCopiesAlertWithTheUsersClipboardBack) {
  struct Case {
    platform::ScriptOutcome outcome;
    std::vector<std::vector<FakePasteboard::Offer>> copy;
    std::string alert;
  };
  // Text in place of the user's copy: the board has changed, so these cases pass only if the trace
  // really puts the old contents back.
  const std::vector<std::vector<FakePasteboard::Offer>> noPicture = {{{"public.utf8-plain-text", "Logo"}}};
  // A script error shows its text with the code in brackets, and an "ERR|" reply shows what
  // follows the bar. A reply that cannot be read is quoted whole. In the last two the reply is
  // good but the pasteboard holds no usable picture: the final one offers a package that is no zip
  // and a TIFF that does not decode, and neither may count.
  const Case cases[] = {
      {platform::ScriptError{-1712, "AppleEvent timed out."}, {}, "AppleEvent timed out. (-1712)"},
      {answer("ERR|No picture on slide 257."), noPicture, "No picture on slide 257."},
      {answer("OK"), noPicture, ""},
      {answer("OK|1|2|3|4|5|0|1|Logo"), noPicture, "PowerPoint answered: OK|1|2|3|4|5|0|1|Logo"},
      {answer(kReply), noPicture, "PowerPoint did not hand over this picture."},
      {answer(kReply), {{{SlidePic::gvml, "not a zip"}, {SlidePic::tiffType, "not a picture"}}},
       "PowerPoint did not hand over this picture."},
  };
  // The board is not set up again between rounds: each starts from the user's copy that the round
  // before restored.
  for (const auto& c : cases) {
    trace(c.outcome, c.copy);
    // Alerts pile up, so the last one is this round's. A round without an alert would leave an
    // older text here, which the count after the loop catches.
    EXPECT_EQ(alertTexts().back(), c.alert);
    expectUsersCopyBack();
  }
  EXPECT_EQ(ui_->alerts().size(), std::size(cases));
  EXPECT_TRUE(ui_->webWindows().empty());
}

TEST_F(SlidePicTraceTest, ACroppedPictureOpensAsATrace) {
  // The package and a plain PNG are offered together. The package has to win: "fallback" is no
  // image and would fail the decoding below.
  trace(answer(kReply), {{{SlidePic::gvml, package(false)}, {SlidePic::pngType, "fallback"}}});
  Json record = openedRecord();
  EXPECT_EQ(alertTexts(), std::vector<std::string>{});
  expectUsersCopyBack();

  // The slash of "Logo/Main" becomes a dash, as it would otherwise name a folder. The window title
  // and the record keep the real name.
  fs::path file = slideFolder() / "Logo-Main.png";
  auto kept = readFile(file);
  ASSERT_TRUE(kept);
  auto picture = Img::cg(*kept);
  ASSERT_TRUE(picture);
  // 100 pixels less 10 on the left and 20 on the right: the crop is applied to the kept file
  // itself.
  EXPECT_EQ(picture->width, 70u);
  EXPECT_EQ(picture->height, 10u);

  EXPECT_EQ(ui_->webWindows().at(0)->title, "Image Trace - Logo/Main");
  // Slide and shape are the ids given to trace(), kept as strings; the rest comes from kReply,
  // with flags 0 and 1 read as false and true. The whole object is compared, so a raster picture
  // must not carry the "graphic" key a vector one gets.
  EXPECT_EQ(record["origin"], (Json{{"slide", "257"}, {"shape", "4"}, {"name", "Logo/Main"}, {"l", 10.0},
                                    {"t", 20.0}, {"w", 300.0}, {"h", 150.0}, {"rot", 0.0}, {"fh", false},
                                    {"fv", true}}));
  // The logged size is that of the cropped file on disk, not of the PNG in the package.
  auto log = readFile(home_.path() / "Library/Logs/Velk Dravo.log").value_or("");
  EXPECT_NE(log.find("[files] Image Trace: Logo/Main from slide 257 (png, " + std::to_string(kept->size()) + " bytes)\n"),
            std::string::npos)
      << log;
}

TEST_F(SlidePicTraceTest, AVectorPictureOpensForEditing) {
  trace(answer(kReply), {{{SlidePic::gvml, package(true)}}});
  Json record = openedRecord();
  // The package states a crop here too, yet the SVG is kept byte for byte.
  EXPECT_EQ(readFile(slideFolder() / "Logo-Main.svg"), "<svg xmlns='http://www.w3.org/2000/svg'/>");
  EXPECT_EQ(ui_->webWindows().at(0)->title, "Edit - Logo/Main");
  EXPECT_EQ(record["origin"]["graphic"], true);
  // Tracing the same shape again makes a second window on the same kept file.
  trace(answer(kReply), {{{SlidePic::gvml, package(true)}}});
  ASSERT_TRUE(main_->pumpUntil([&] { return ui_->webWindows().size() == 2; }));
  EXPECT_EQ(ui_->webWindows().at(1)->title, "Edit - Logo/Main");
  // The second trace replaced the file under the same name, so the folder still holds one entry.
  EXPECT_EQ(std::distance(fs::directory_iterator(slideFolder()), fs::directory_iterator()), 1);
}

TEST_F(SlidePicTraceTest, WithoutAPackageThePasteboardsPictureServes) {
  test::PdfFixture pdf;
  // A page of 50 x 100 points comes out as 1000 x 2000 pixels, 20 pixels to the point.
  pdf.page("0 0 1 rg 0 0 50 100 re f", "<< >>", "/MediaBox [0 0 50 100]");
  std::string png = test::pngFile(3, 2, test::solidRGBA(3, 2, 255, 0, 0, 255));
  struct Case {
    FakePasteboard::Offer offer;
    uint32_t width, height;
  };
  const Case cases[] = {
      {{SlidePic::pngType, png}, 3, 2},
      {{SlidePic::tiffType, test::tiffFile(4, 5, test::solidRGBA(4, 5, 0, 255, 0, 255))}, 4, 5},
      {{SlidePic::pdfType, pdf.bytes()}, 1000, 2000},
  };
  // Windows of earlier rounds stay open, so each round waits for one more than before.
  size_t windows = 0;
  for (const auto& c : cases) {
    trace(answer(kReply), {{c.offer}});
    ASSERT_TRUE(main_->pumpUntil([&] { return ui_->webWindows().size() == windows + 1; })) << c.offer.first;
    ++windows;
    // Whatever type was offered, the kept file is a PNG under this one name. Each case has its own
    // size, so a file left from the round before would fail the checks below.
    auto kept = readFile(slideFolder() / "Logo-Main.png");
    ASSERT_TRUE(kept) << c.offer.first;
    // Only a PNG can be compared by bytes; the other types are converted first.
    if (c.offer.first == SlidePic::pngType) {
      EXPECT_EQ(*kept, png);
    }
    auto picture = Img::cg(*kept);
    ASSERT_TRUE(picture) << c.offer.first;
    EXPECT_EQ(picture->width, c.width) << c.offer.first;
    EXPECT_EQ(picture->height, c.height) << c.offer.first;
  }
}

TEST_F(SlidePicTraceTest, APictureThatCannotBeKeptEndsInAnAlert) {
  // A plain file at the folder's path makes creating anything under it fail, whichever user runs
  // the tests.
  ASSERT_TRUE(writeFileAtomically(slideFolder(), "a file where the folder goes"));
  // These bytes are no real PNG, yet the alert is about keeping the picture: the offer gets as far
  // as being saved.
  trace(answer(kReply), {{{SlidePic::pngType, "PNG bytes"}}});
  EXPECT_EQ(alertTexts(), std::vector<std::string>{"Could not keep the picture: Not a directory"});
  EXPECT_TRUE(ui_->webWindows().empty());
}

TEST(SlidePicKorvel, TracesTitleTheirWindowsByEdition) {
  // The settings are global and no fixture restores them here. The checks are EXPECTs, so a
  // failure still reaches the line that puts them back.
  Settings saved = settings();
  setSettings(Settings::make(Settings::kKorvelBundleID, "1.0", {}, {}));
  EXPECT_EQ(SlidePic::tracePrefix(), "Image Trace - ");
  setSettings(Settings::make("com.orsolan.velkdravo.files", "1.0", {}, {}));
  EXPECT_EQ(SlidePic::tracePrefix(), "Trace Picture - ");
  setSettings(saved);
}

TEST(PBSnapshot, PutsTheCopyBackOnlyWhenThePasteboardChanged) {
  FakePasteboard board;
  // The user's copy: a type without data, and an item without any.
  board.copied({{{"public.html", "<b>hi</b>"}, {"com.example.promised", std::nullopt}}, {{"dyn.x", std::nullopt}}});
  auto original = board.contents();
  PBSnapshot snapshot = PBSnapshot::take(board);
  using Item = platform::Pasteboard::Item;
  // Types without data are dropped, but an item left with none stays as an empty one, so the
  // number of items holds.
  EXPECT_EQ(snapshot.items, (std::vector<Item>{{{"public.html", "<b>hi</b>"}}, {}}));

  // Nothing moved: what is there is still the user's, promised types included.
  snapshot.restore(board);
  // A write here would lose "com.example.promised" and "dyn.x", which the snapshot could not hold.
  EXPECT_EQ(board.writes, 0);
  EXPECT_EQ(board.contents(), original);

  board.copied({{{"public.png", "PNG"}}});
  snapshot.restore(board);
  EXPECT_EQ(board.writes, 1);
  // After a real change only what the snapshot held comes back: the HTML, and an empty second
  // item.
  EXPECT_EQ(board.contents(), (std::vector<std::vector<FakePasteboard::Offer>>{{{"public.html", "<b>hi</b>"}}, {}}));

  // An empty copy leaves the pasteboard empty.
  FakePasteboard empty;
  PBSnapshot none = PBSnapshot::take(empty);
  empty.copied({{{"public.png", "PNG"}}});
  none.restore(empty);
  EXPECT_TRUE(empty.contents().empty());
  // Emptying the pasteboard does not count as a write.
  EXPECT_EQ(empty.writes, 0);
}

}  // namespace
}  // namespace vd::files
