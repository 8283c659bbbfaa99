/*
 * Runs files::convertMode inside the test process on PDFs written to a temporary directory, and
 * compares its status and the text it sends to two streams. The first stream gets the SVG or a
 * short "no file" or "no page", the second the counters or an explanation. The fixture's file()
 * writes an input and convert() does the run. The last tests measure peak memory and take a PDF
 * made by an outside program.
 */
#include "common/Files.h"
#include "document/app/ConvertMode.h"
#include "tests/pdf/PdfTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

namespace vd::test {
namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

class ConvertMode : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep parallel processes and the tests of one run out of each
    // other's directories.
    dir_ = fs::temp_directory_path() / ("vd-convert-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string file(const std::string& name, const std::string& bytes) {
    fs::path path = dir_ / name;
    EXPECT_TRUE(writeFileAtomically(path, bytes));
    return path.string();
  }

  // std::nullopt is a page that was not given; it is a different argument from an empty string,
  // though both pick page 1.
  static Outcome convert(const std::string& file, std::optional<std::string> page = std::nullopt) {
    std::ostringstream out, err;
    int status = files::convertMode(file, page, out, err);
    return {status, out.str(), err.str()};
  }

  fs::path dir_;
};

TEST_F(ConvertMode, PicksThePageAndPrintsItsSvgAndCounters) {
  PdfFixture pdf;
  pdf.page("0 0 1 1 re f");
  // Two fills and a stroked line make 3 paths, W n makes the one mask, and BI to EI is the one
  // inline image.
  pdf.page("0 0 1 1 re f 0 0 m 1 1 l S q 5 5 1 1 re W n 0 0 9 9 re f Q BI ID \x01 EI");
  std::string path = file("two.pdf", pdf.bytes());
  auto pages = files::PDFToSVG::convert(pdf.bytes(), 60);
  ASSERT_EQ(pages.size(), 2u);
  std::string first = pages[0]["svg"].get<std::string>() + "\n";
  std::string second = pages[1]["svg"].get<std::string>() + "\n";

  // Text that is no number above 0, or a number too large to hold, falls back to page 1 instead of
  // failing; a leading plus sign is accepted.
  struct Case {
    std::optional<std::string> page;
    const std::string& out;
  } cases[] = {{std::nullopt, first}, {"", first}, {"0", first}, {"-1", first}, {"abc", first},
               {"99999999999999999999", first}, {"1", first}, {"+2", second}, {"2", second}};
  for (const auto& c : cases) {
    Outcome run = convert(path, c.page);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, c.out) << c.page.value_or("none");
  }
  EXPECT_EQ(convert(path, "2").err, "pages 2 paths 3 text 0 images 1 masks 1\n");
  EXPECT_EQ(convert(path, "1").err, "pages 2 paths 1 text 0 images 0 masks 0\n");
}

TEST_F(ConvertMode, MissingFilesAndPages) {
  std::string pdf = file("one.pdf", onePagePdf("0 0 1 1 re f"));
  std::string text = file("notes.txt", "not a pdf");
  const std::string absent = (dir_ / "absent.pdf").string();
  // Past the size of a file the program opens, the file is not read at all.
  std::string sparse = file("sparse.pdf", "%PDF-1.4\n");
  // The file becomes 2^30 bytes long, which is the 1024 MB of the message.
  fs::resize_file(sparse, uint64_t{1} << 30);
  // "no file" means the bytes were not read, "no page" that they were but gave no such page. A
  // number past the last page is an error here and does not fall back to page 1.
  struct Case {
    std::string file;
    std::optional<std::string> page;
    const char* out;
    std::string err;
  } cases[] = {
      {absent, std::nullopt, "no file\n", "Cannot read " + absent + ": No such file or directory.\n"},
      {dir_.string(), std::nullopt, "no file\n", "Cannot read " + dir_.string() + ": Is a directory.\n"},
      {sparse, std::nullopt, "no file\n",
       "Cannot read " + sparse + ": it is 1024 MB, and files up to 80 MB can be converted.\n"},
      {text, std::nullopt, "no page\n", "No page of " + text + " can be read: it is not a PDF, or it needs a password.\n"},
      {pdf, "2", "no page\n", "There is no page 2 in " + pdf + ": pages 1 to 1 can be converted.\n"},
      {pdf, "61", "no page\n", "There is no page 61 in " + pdf + ": pages 1 to 1 can be converted.\n"},
  };
  for (const auto& c : cases) {
    Outcome run = convert(c.file, c.page);
    EXPECT_EQ(run.status, 1) << c.file;
    EXPECT_EQ(run.out, c.out) << c.file;
    EXPECT_EQ(run.err, c.err) << c.file;
  }
}

// Pages are counted up to 60 without being converted; page 61 is not there for the convert mode.
TEST_F(ConvertMode, CountsAtMostSixtyPages) {
  PdfFixture pdf;
  for (int i = 0; i < 61; ++i) pdf.page("0 0 1 1 re f");
  std::string path = file("many.pdf", pdf.bytes());
  Outcome last = convert(path, "60");
  EXPECT_EQ(last.status, 0);
  EXPECT_EQ(last.err, "pages 60 paths 1 text 0 images 0 masks 0\n");
  Outcome beyond = convert(path, "61");
  EXPECT_EQ(beyond.status, 1);
  EXPECT_EQ(beyond.out, "no page\n");
  EXPECT_EQ(beyond.err, "There is no page 61 in " + path + ": pages 1 to 60 can be converted.\n");
}

// The page alone is read under the document's limits: twenty arrays of 200,000 numbers that its
// forms name (a gigabyte once parsed) are read only up to the document's allowance of items.
TEST_F(ConvertMode, PageIsReadWithinTheDocumentsLimits) {
  std::string names, content, numbers = "[";
  for (int i = 0; i < 200'000; ++i) numbers += "0 ";
  // An object's number is its place in this list plus one. The two empty places are for the page
  // and its content, written once the arrays have their names.
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                      "", ""};
  for (int i = 0; i < 20; ++i) {
    // The array added below gets the number size() + 1: with four objects present, /X0 is 5 0 R.
    names += "/X" + std::to_string(i) + " " + std::to_string(objects.size() + 1) + " 0 R ";
    content += "/X" + std::to_string(i) + " Do ";
    objects.push_back(numbers + "]");
  }
  objects[2] = "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /XObject << " + names + ">> >> >>";
  objects[3] = "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
  std::string path = file("arrays.pdf", rawPdf(objects));
  double mib = peakMiB([&] { convert(path); });
  EXPECT_GE(mib, 0);
  EXPECT_LT(mib, 300);
}

// Runs a program with an argument list (no shell); true when it exits with 0.
bool runTool(const std::vector<std::string>& args) {
  pid_t pid = ::fork();
  if (pid == 0) {
    int quiet = ::open("/dev/null", O_WRONLY);
    ::dup2(quiet, STDOUT_FILENO);
    ::dup2(quiet, STDERR_FILENO);
    // argv points into args and must end with a null pointer. If execvp cannot start the program
    // it returns and the child leaves with 127, so a missing tool gives false.
    std::vector<char*> argv;
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  // The exit code is read only for a child that was started, waited for and ended by itself; one
  // killed by a signal gives false.
  return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A PDF written by cairo (through poppler's pdftocairo) converts to well-formed SVG.
TEST_F(ConvertMode, PdfMadeByCairo) {
  std::string source = file("source.pdf", onePagePdf("1 0 0 rg 10 10 100 50 re f 0 0 m 300 300 l S", "<< >>",
                                                     "/Rotate 90"));
  std::string made = (dir_ / "cairo.pdf").string();
  if (!runTool({"pdftocairo", "-pdf", source, made})) GTEST_SKIP() << "pdftocairo is not installed";
  Outcome run = convert(made);
  ASSERT_EQ(run.status, 0);
  // The quarter turn swaps the sides, 612 by 792 becoming 792 by 612. rfind with position 0
  // matches only at the start.
  EXPECT_EQ(run.out.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"792pt\" height=\"612pt\"", 0), 0u);
  EXPECT_EQ(run.out.substr(run.out.size() - 7), "</svg>\n");
  EXPECT_EQ(run.err.rfind("pages 1 paths 2 ", 0), 0u) << run.err;
  if (runTool({"xmllint", "--version"})) {
    std::string svg = file("page.svg", run.out);
    EXPECT_TRUE(runTool({"xmllint", "--noout", svg}));
  }
}

}  // namespace
}  // namespace vd::test
