/*
 * Writes files of many kinds into a temporary home and checks the JSON that Dialogs::load answers
 * for each. A success carries ok, kind, name, folder and ext plus the content as text, pages or
 * b64; a refusal carries ok false, done true and a sentence for the user. The tests go from
 * telling kinds apart, through PDF conversion and picture preparation, to the size limit and paths
 * that cannot be read. They share a fixture that swaps the process's settings for fixed ones and
 * puts the old ones back.
 */
#include "common/Base64.h"
#include "common/Files.h"
#include "common/Paths.h"
#include "document/base/Settings.h"
#include "document/dialogs/Dialogs.h"
#include "document/services/pictures/Img.h"
#include "tests/support/PdfFixture.h"
#include "tests/support/PictureFixtures.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace vd::files {
namespace {

namespace fs = std::filesystem;

// Begins with a space because the cases put the file's name in front of it.
const std::string kOldIllustrator =
    " is an old Illustrator file (PostScript, before Illustrator CS) that Dravo can not read. In "
    "Illustrator: File > Save As > Illustrator with 'Create PDF Compatible File' ticked, or save it as "
    "SVG or PDF.";

// GoogleTest builds a new fixture for each test, so a name such as art.eps can be reused between
// tests. put() and sparse() both return the full path, ready to hand to Dialogs::load.
class Loading : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(Paths::logFile().parent_path());
    saved_ = settings();
    setSettings(Settings::make("com.orsolan.velkdravo.files", "1.0", {}, {}));
  }
  void TearDown() override { setSettings(saved_); }
  fs::path put(const std::string& name, const std::string& bytes) {
    writeFileAtomically(dir_ / name, bytes);
    return dir_ / name;
  }
  // A file of that size that takes no disk space.
  fs::path sparse(const std::string& name, off_t size) {
    fs::path p = dir_ / name;
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    // Growing an empty file leaves a hole that reads as zeros. This check also catches a failed
    // open, since ftruncate refuses a descriptor of -1.
    EXPECT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
    return p;
  }
  test::TempHome home_;
  // Refers into home_, so it must stay declared after it: members are initialised in order of
  // declaration.
  const fs::path& dir_ = home_.path();
  Settings saved_;
};

TEST_F(Loading, KindsByExtensionAndMarker) {
  const std::string pdf = test::onePagePdf("0 0 m 10 10 l S");
  const std::string damaged = " could not be read as a PDF (damaged or password protected).";
  // A marker wholly inside the first 1024 bytes sends the file to the converter, which finds no
  // PDF after it; a marker one byte later does not count.
  std::string pdfAt1020 = std::string(1020, ' ') + "%PDF no more";
  // The marker's four bytes sit at 1021 to 1024, so its last byte is the 1025th of the file; with
  // 1020 spaces they end exactly at the 1024th.
  std::string pdfAt1021 = std::string(1021, ' ') + "%PDF no more";
  struct Case {
    std::string name;
    std::string bytes;
    std::string kind;     // empty: a failure
    std::string message;  // the failure's sentence
  };
  // Extension and content decide together: .ai holding a PDF is "pdf", .eps without the marker
  // falls through to "pptx" as unknown types do, and .dravo needs its lower-case marker in
  // readable text. The svgz bytes need the explicit length 14 (4 header bytes and 10 letters), or
  // the string would end at the zero byte.
  const Case cases[] = {
      {"Logo.DRAVO", "<svg data-x='velk-dravo'/>", "dravo", ""},
      {"bad.dravo", "\xff\xfe velk-dravo", "", "bad.dravo is not a Velk Dravo document."},
      {"plain.dravo", "<svg/>", "", "plain.dravo is not a Velk Dravo document."},
      {"case.dravo", "VELK-DRAVO", "", "case.dravo is not a Velk Dravo document."},
      {"at1020.pdf", pdfAt1020, "", "at1020.pdf" + damaged},
      {"at1021.pdf", pdfAt1021, "", "at1021.pdf" + kOldIllustrator},
      {"old.ai", "%!PS-Adobe-3.0", "", "old.ai" + kOldIllustrator},
      {"new.ai", pdf, "pdf", ""},
      {"broken.pdf", "%PDF-1.7 damaged", "", "broken.pdf" + damaged},
      {"art.eps", "%!PS %PDF no more", "", "art.eps" + damaged},
      {"art2.eps", "%!PS-Adobe-3.0 EPSF", "pptx", ""},
      {"z.svgz", std::string("\x1f\x8b\x08\0compressed", 14), "svg", ""},
      {"a.svg", "<svg/>", "svg", ""},
      {"notes.txt", "hello", "pptx", ""},
      {"README", "hello", "pptx", ""},
      {"deck.pptx", "PK\x03\x04", "pptx", ""},
      {"pic.png", "not a picture", "", "pic.png could not be read as a picture."},
      {"huge.png", test::pngHeadClaiming(60000, 60000), "", "huge.png could not be read as a picture."},
      {"huge.gif", test::gifHeadClaiming(65535, 65535), "", "huge.gif could not be read as a picture."},
      {"photo.heic", "....ftypheic", "", "photo.heic could not be read as a picture."},
  };
  for (const auto& c : cases) {
    Json r = Dialogs::load(put(c.name, c.bytes));
    if (c.kind.empty()) {
      // Compares the whole object, so an extra key in a refusal fails too.
      EXPECT_EQ(r, Json({{"ok", false}, {"done", true}, {"msg", c.message}})) << c.name;
      continue;
    }
    EXPECT_EQ(r["ok"], true) << c.name << " " << r.dump();
    EXPECT_EQ(r["done"], true) << c.name;
    EXPECT_EQ(r["kind"], c.kind) << c.name;
    EXPECT_EQ(r["name"], c.name);
    EXPECT_EQ(r["folder"], dir_.string());
    fs::path name(c.name);
    // The guard matters for README: substr(1), which drops the dot, would throw on an empty
    // extension.
    std::string ext = name.has_extension() ? name.extension().string().substr(1) : "";
    std::transform(ext.begin(), ext.end(), ext.begin(), [](char ch) { return char(std::tolower(ch)); });
    EXPECT_EQ(r["ext"], ext) << c.name;
    if (c.kind == "dravo") {
      EXPECT_EQ(r["text"], c.bytes);
    } else if (c.kind == "pdf") {
      // Must stop the test here, because the next line indexes the first page.
      ASSERT_EQ(r["pages"].size(), 1u) << c.name;
      EXPECT_EQ(r["pages"][0]["svg"].get<std::string>().rfind("<svg", 0), 0u) << c.name;
    } else {
      EXPECT_EQ(r["b64"], base64Encode(c.bytes)) << c.name;
    }
  }
  auto log = readFile(Paths::logFile()).value_or("");
  EXPECT_NE(log.find("[files] Opened Logo.DRAVO (26 bytes).\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("bad.dravo"), std::string::npos);  // failures are not logged here
}

TEST_F(Loading, RealPdfsThroughTheConverter) {
  std::string one = test::onePagePdf("0 0 m 10 10 l S");
  // The same PDF bytes under three extensions: the content, not the name, leads to the converter.
  for (const char* name : {"one.pdf", "saved-compatible.ai", "art.eps"}) {
    Json r = Dialogs::load(put(name, one));
    EXPECT_EQ(r["kind"], "pdf") << name;
    ASSERT_EQ(r["pages"].size(), 1u) << name;
    EXPECT_EQ(r["pages"][0]["svg"].get<std::string>().rfind("<svg", 0), 0u) << name;
  }
  test::PdfFixture locked;
  locked.page("0 0 m 10 10 l S");
  EXPECT_EQ(Dialogs::load(put("locked.pdf", locked.encrypted("secret", "owner")))["msg"],
            "locked.pdf could not be read as a PDF (damaged or password protected).");
  test::PdfFixture long80;
  for (int i = 0; i < 80; ++i) long80.page("0 0 m 1 1 l S");
  // Pages past the 60th are dropped and the load still succeeds: 80 go in, 60 come out.
  EXPECT_EQ(Dialogs::load(put("long.pdf", long80.bytes()))["pages"].size(), 60u);
}

TEST_F(Loading, PicturesArePreparedForThePage) {
  std::string png = test::pngFile(40, 30, test::solidRGBA(40, 30, 10, 20, 30, 255));
  std::string gif = test::gifFile(100, 50);
  Json keep = Dialogs::load(put("pic.png", png));
  EXPECT_EQ(keep["kind"], "image");
  // A small PNG comes back byte for byte, while the GIF below is re-encoded.
  EXPECT_EQ(keep["b64"], base64Encode(png));
  Json redrawn = Dialogs::load(put("anim.gif", gif));
  EXPECT_EQ(redrawn["kind"], "image");
  // Skips the first byte of the PNG signature, which is not a letter, and compares the three after
  // it.
  EXPECT_EQ(base64Decode(redrawn["b64"].get<std::string>())->substr(1, 3), "PNG");
  // A photo from a phone, and a panorama longer than any side a GIF or JPEG can hold.
  struct Case { std::string name; std::string bytes; uint32_t w, h; };
  // The panorama shows the scaling: 70000 wide becomes 6000, and 50 * 6000 / 70000 = 4.29 gives a
  // height of 4. The smaller pictures keep their size.
  const Case redrawnToo[] = {
      {"photo.HEIC", test::heicFile(64, 48, test::solidRGBA(64, 48, 200, 100, 50, 255)), 64, 48},
      {"photo.heif", test::heicFile(8, 6, test::solidRGBA(8, 6, 200, 100, 50, 255)), 8, 6},
      {"panorama.png", test::pngFile(70000, 50, test::solidRGBA(70000, 50, 1, 2, 3, 255)), 6000, 4},
  };
  for (const auto& c : redrawnToo) {
    Json r = Dialogs::load(put(c.name, c.bytes));
    // The dump is cut to 200 characters because b64 can hold a whole picture.
    ASSERT_EQ(r["kind"], "image") << c.name << " " << r.dump().substr(0, 200);
    auto page = Img::cg(*base64Decode(r["b64"].get<std::string>()));
    ASSERT_TRUE(page) << c.name;
    EXPECT_EQ(std::pair(page->width, page->height), std::pair(c.w, c.h)) << c.name;
  }
  auto log = readFile(Paths::logFile()).value_or("");
  // The byte count is that of the file, not of the re-encoded picture.
  EXPECT_NE(log.find("Opened anim.gif (" + std::to_string(gif.size()) + " bytes)."), std::string::npos) << log;
}

TEST_F(Loading, SizeLimitAtEightyMiB) {
  Json atLimit = Dialogs::load(sparse("limit.bin", 83886080));
  EXPECT_EQ(atLimit["kind"], "pptx");
  // 83886080 is 80 * 1048576 and leaves 2 over when divided by 3, so base64 needs one more padded
  // group of 4: 27962026 * 4 + 4 = 111848108.
  EXPECT_EQ(atLimit["b64"].get<std::string>().size(), 83886080u / 3 * 4 + 4);
  // One byte over is refused, yet the message still says 80 MB because the size is shown in whole
  // megabytes.
  EXPECT_EQ(Dialogs::load(sparse("over.bin", 83886081)),
            Json({{"ok", false}, {"done", true}, {"msg", "over.bin is 80 MB - Dravo opens files up to 80 MB."}}));
  // The zeros hold no PDF marker, but the answer is about size, so the limit is judged before the
  // content.
  EXPECT_EQ(Dialogs::load(sparse("big.pdf", 200 * 1048576 + 5))["msg"],
            "big.pdf is 200 MB - Dravo opens files up to 80 MB.");
}

TEST_F(Loading, WhatCannotBeReadSaysWhy) {
  ASSERT_EQ(mkfifo((dir_ / "pipe.svg").c_str(), 0600), 0);  // would block a plain read for ever
  fs::create_directories(dir_ / "folder.svg");
  struct Case { std::string name; std::string msg; };
  // The ending of each message is the system's own error text, so these expectations depend on the
  // C library's wording.
  const Case cases[] = {
      {"missing.svg", "Could not read missing.svg: No such file or directory"},
      {"folder.svg", "Could not read folder.svg: Is a directory"},
      {"pipe.svg", "Could not read pipe.svg: Operation not supported"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Dialogs::load(dir_ / c.name), Json({{"ok", false}, {"done", true}, {"msg", c.msg}})) << c.name;
}

}  // namespace
}  // namespace vd::files
