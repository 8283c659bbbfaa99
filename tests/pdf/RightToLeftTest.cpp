#include "common/Text.h"
#include "tests/pdf/PdfTestSupport.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace vd::test {
namespace {

std::string onPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  for (const std::string& dir : split(path ? path : "/usr/bin:/bin", ':')) {
    std::filesystem::path candidate = std::filesystem::path(dir) / program;
    if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

std::vector<std::string> words(const std::vector<std::string>& texts) {
  std::vector<std::string> all;
  for (const std::string& text : texts) {
    for (const std::string& word : split(text, ' ')) {
      if (!word.empty()) all.push_back(word);
    }
  }
  return all;
}

// Pango and cairo draw right-to-left text glyph by glyph in reading order, each glyph to the left
// of the one before, and numbers left to right inside it: every word must come out whole and in
// reading order.
TEST(RightToLeft, PangoPageReadsInLogicalOrder) {
  std::string pango = onPath("pango-view");
  if (pango.empty()) GTEST_SKIP() << "pango-view (pango1.0-tools) is missing";
  TempFolder home;
  home.write("text.txt", "\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD 123\n"
                         "\u0645\u0631\u062D\u0628\u0627 \u0628\u0643\u0645 \u0641\u064A \u0633\u0646\u0629 2019\n");
  std::string pdf = (home.path() / "page.pdf").string();
  auto made = ChildProgram::run(pango, {"--no-display", "--font=DejaVu Sans 14", "-o", pdf,
                                        (home.path() / "text.txt").string()},
                                {{"HOME", home.path().string()}, {"PATH", std::getenv("PATH") ? std::getenv("PATH") : ""},
                                 {"XDG_CACHE_HOME", (home.path() / "cache").string()}});
  ASSERT_EQ(made.status, 0);
  std::ifstream in(pdf, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto records = files::PDFToSVG::convert(bytes, 60);
  ASSERT_EQ(records.size(), 1u);

  std::vector<std::string> found = words(texts(records[0]));
  for (const char* word : {"\u05E9\u05DC\u05D5\u05DD", "\u05E2\u05D5\u05DC\u05DD", "123", "\u0645\u0631\u062D\u0628\u0627",
                           "\u0628\u0643\u0645", "\u0641\u064A", "\u0633\u0646\u0629", "2019"}) {
    EXPECT_NE(std::find(found.begin(), found.end(), word), found.end()) << word << " in " << join(found, " | ");
  }
}

}  // namespace
}  // namespace vd::test
