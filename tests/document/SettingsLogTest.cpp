/*
 * Checks how settings are derived from a bundle id, a version, an environment map and arguments,
 * how page addresses follow from them, and how log lines are formed and stored. The settings cases
 * are pure calls: the environment is passed in as a map, so the process's real variables stay
 * untouched. The log cases run inside a temporary home, and the last one has threads of two
 * loggers append to one file, then sorts its lines by their form.
 */
#include "common/Files.h"
#include "common/Paths.h"
#include "companion/Log.h"
#include "document/base/Log.h"
#include "document/base/Settings.h"
#include "document/windows/PageURL.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <thread>

namespace vd::files {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFiles = "com.orsolan.velkdravo.files";
constexpr const char* kKorvel = Settings::kKorvelBundleID;

TEST(DocumentSettings, EditionAndPortFromEnvironment) {
  // An absent port leaves the variable out of the map, while "" sets it to an empty text; both
  // must give the edition's default. A leading plus is accepted, but 70000 exceeds 16 bits and
  // falls back to 3912 or 3913. Zero is a valid port, not a sign for "unset".
  struct Case {
    const char* bundle;
    std::optional<std::string> port;
    bool korvel;
    uint16_t want;
  };
  const Case cases[] = {
      {kFiles, std::nullopt, false, 3912}, {kKorvel, std::nullopt, true, 3913},
      {"", std::nullopt, false, 3912},     {kFiles, "4000", false, 4000},
      {kKorvel, "+4000", true, 4000},      {kFiles, "70000", false, 3912},
      {kKorvel, "70000", true, 3913},      {kFiles, "abc", false, 3912},
      {kKorvel, "", true, 3913},           {kFiles, "-1", false, 3912},
      {kFiles, "65535", false, 65535},     {kFiles, "0", false, 0},     {kKorvel, "+0", true, 0},
  };
  for (const auto& c : cases) {
    std::map<std::string, std::string> env;
    if (c.port) env["QIV_FILES_TEST_PORT"] = *c.port;
    Settings s = Settings::make(c.bundle, "1.0", env, {});
    EXPECT_EQ(s.KORVEL, c.korvel) << c.bundle;
    EXPECT_EQ(s.PORT, c.want) << c.bundle << " " << c.port.value_or("(absent)");
  }
}

TEST(DocumentSettings, OriginsAndTestSwitches) {
  Settings plain = Settings::make(kFiles, "", {}, {"prog"});
  // Port 3911 is allowed beside the edition's own port, each under both host spellings, which
  // makes four origins.
  EXPECT_EQ(plain.ORIGINS, (std::set<std::string>{"http://127.0.0.1:3911", "http://localhost:3911",
                                                  "http://127.0.0.1:3912", "http://localhost:3912"}));
  EXPECT_EQ(plain.TEST_PICK, std::nullopt);
  EXPECT_FALSE(plain.noWindow());
  EXPECT_EQ(plain.VERSION, "dev");
  EXPECT_EQ(plain.MAX_BYTES, 83886080);
  EXPECT_EQ(plain.MAIN_APP, "com.orsolan.velkdravo");

  Settings test = Settings::make(kFiles, "2.1",
                                 {{"QIV_FILES_TEST_PORT", "4000"},
                                  {"QIV_FILES_TEST_ORIGIN", ""},
                                  {"QIV_FILES_TEST", "/tmp/pick"},
                                  {"QIV_FILES_TEST_NOWINDOW", ""}},
                                 {});
  // The test origin is added even when it is empty, so the set holds "" as a fifth entry. The
  // own-port pair follows the overridden 4000, while the 3911 pair stays.
  EXPECT_EQ(test.ORIGINS, (std::set<std::string>{"", "http://127.0.0.1:3911", "http://localhost:3911",
                                                 "http://127.0.0.1:4000", "http://localhost:4000"}));
  EXPECT_EQ(test.TEST_PICK, "/tmp/pick");
  // The variable's presence counts here, since its value is empty.
  EXPECT_TRUE(test.noWindow());
  EXPECT_EQ(test.VERSION, "2.1");
  EXPECT_EQ(Settings::make(kKorvel, "", {}, {}).ORIGINS,
            (std::set<std::string>{"http://127.0.0.1:3911", "http://localhost:3911", "http://127.0.0.1:3913",
                                   "http://localhost:3913"}));
  // A test origin equal to a fixed one collapses with it.
  EXPECT_EQ(Settings::make(kFiles, "", {{"QIV_FILES_TEST_ORIGIN", "http://localhost:3911"}}, {}).ORIGINS.size(), 4u);
}

TEST(DocumentSettings, PageURL) {
  Settings standard = Settings::make(kFiles, "", {{"QIV_FILES_TEST_PORT", "4000"}}, {});
  Settings korvel = Settings::make(kKorvel, "", {{"QIV_FILES_TEST_PORT", "4000"}}, {});
  // Both settings carry port 4000, yet only the Korvel address uses it, with the /web/ folder and
  // korvel=1 added. The given query comes first and the time last as v, with no stray "&" when the
  // query is empty.
  struct Case {
    const Settings* s;
    const char* page;
    const char* query;
    const char* want;
  };
  const Case cases[] = {
      {&standard, "doc.html", "", "http://127.0.0.1:3911/doc.html?v=1700000000"},
      {&standard, "doc.html", "id=AB-12", "http://127.0.0.1:3911/doc.html?id=AB-12&v=1700000000"},
      {&korvel, "doc.html", "id=AB-12", "http://127.0.0.1:4000/web/doc.html?id=AB-12&korvel=1&v=1700000000"},
      {&korvel, "start.html", "", "http://127.0.0.1:4000/web/start.html?korvel=1&v=1700000000"},
  };
  for (const auto& c : cases) EXPECT_EQ(pageURL(*c.s, c.page, c.query, 1700000000), c.want);
}

class DocumentLog : public ::testing::Test {
 protected:
  fs::path logFile() const { return Paths::logFile(); }
  test::TempHome home_;
};

TEST_F(DocumentLog, LineFormInUTC) {
  // 1714548612 is 27012 seconds past midnight UTC on 1 May 2024, which is 07:30:12, so a local
  // time zone leaking in would show.
  auto at = Clock::WallTime(std::chrono::seconds(1714548612));
  EXPECT_EQ(logLine("Opened a.svg (7 bytes).", at), "2024-05-01T07:30:12Z  [files] Opened a.svg (7 bytes).\n");
  // A file's name never breaks its line nor leaves bytes that are not UTF-8 in the file.
  const std::pair<std::string, std::string> names[] = {
      {"bad\xFF\xFE.svg", "bad\\xff\\xfe.svg"},
      {"line\nfeed.svg", "line\\nfeed.svg"},
      {"tab\there.svg", "tab\\there.svg"},
      {"plain.svg", "plain.svg"},
  };
  for (const auto& [name, shown] : names)
    EXPECT_EQ(logLine("Opened " + name + ".", at), "2024-05-01T07:30:12Z  [files] Opened " + shown + ".\n");
}

TEST_F(DocumentLog, TheFirstLineOfAFreshHomeMakesTheFolders) {
  ASSERT_FALSE(fs::exists(home_.path() / "Library"));
  log("first");
  log("second");
  auto text = readFile(logFile());
  ASSERT_TRUE(text);
  // regex_match must cover the whole text, so a third line or a missing final newline fails too.
  EXPECT_TRUE(std::regex_match(
      *text, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ  \[files\] first\n\S+  \[files\] second\n)")))
      << *text;
}

// Both programs append to one file at the same time; no line may be cut, mixed or lost.
TEST_F(DocumentLog, LinesFromManyThreadsArriveWholeBesideTheCompanions) {
  // With the folder in place before a thread starts, creating it plays no part in the race.
  fs::create_directories(logFile().parent_path());
  constexpr int kThreads = 6, kLines = 150;
  const std::string filler(40, 'x');
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is copied because the loop goes on changing it; the filler can be shared
    // by reference because the threads are joined before it goes away.
    threads.emplace_back([t, &filler] {
      for (int i = 0; i < kLines; ++i) {
        std::string text = "t" + std::to_string(t) + " n" + std::to_string(i) + " " + filler;
        if (t % 2) companion::log(text);
        else log(text);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // Flushing after the joins, when no thread can add more, and before the read lets lines still
  // held by the companion reach the file.
  companion::AppState::shared().flush();
  auto text = readFile(logFile());
  ASSERT_TRUE(text);
  // The stamp's form tells the loggers apart, and the thread digit must agree: even for this one,
  // odd for the companion. Raising kThreads means widening both digit sets.
  std::regex ours(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ  \[files\] t[024] n\d+ x{40})");
  std::regex theirs(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d  t[135] n\d+ x{40})");
  int mine = 0, companions = 0;
  std::istringstream lines(*text);
  for (std::string line; std::getline(lines, line);) {
    if (std::regex_match(line, ours)) ++mine;
    else if (std::regex_match(line, theirs)) ++companions;
    else ADD_FAILURE() << "broken line: " << line;
  }
  // Six threads give three per logger, 3 * 150 = 450 lines each. An odd thread count would split
  // unevenly and break this sum.
  EXPECT_EQ(mine, kThreads / 2 * kLines);
  EXPECT_EQ(companions, kThreads / 2 * kLines);
}

}  // namespace
}  // namespace vd::files
