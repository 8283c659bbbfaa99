/*
 * Checks how settings are read from environment variables, and how a message given to log()
 * reaches the log file, the kept lines and an attached view. Settings come from a map instead of
 * the real environment. The log tests share the process-wide AppState, so the fixture installs a
 * manual main queue for each of them. The file is read after a flush; the kept lines and the view
 * are read after the pending main-queue work has run.
 */
#include "common/Files.h"
#include "common/MainQueue.h"
#include "companion/Log.h"
#include "companion/Settings.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>

namespace vd::companion {
namespace {

namespace fs = std::filesystem;

// An absent name gives nullopt and a present but empty one an empty string, so tests can tell the
// two apart. The lookup refers to the local map and must not be called after this function
// returns.
Settings from(std::map<std::string, std::string> env) {
  return Settings::fromEnvironment([&](const std::string& name) -> std::optional<std::string> {
    auto it = env.find(name);
    if (it == env.end()) return std::nullopt;
    return it->second;
  });
}

TEST(Settings, PortTable) {
  struct Case { std::optional<std::string> text; uint16_t want; };
  // 70000 would become 4464 if it were cut to 16 bits; the wanted 3911 shows that the range is
  // checked first.
  const Case cases[] = {
      {std::nullopt, 3911}, {"3920", 3920}, {"+3920", 3920}, {"", 3911}, {"abc", 3911}, {"-1", 3911},
      {"70000", 3911}, {"65535", 65535}, {"0", 3911}, {"-0", 3911}, {"+0", 3911}, {" 3920", 3911},
  };
  for (const auto& c : cases) {
    std::map<std::string, std::string> env;
    if (c.text) env["QIVDRA_PORT"] = *c.text;
    EXPECT_EQ(from(env).PORT, c.want) << (c.text ? *c.text : "(absent)");
  }
  // Any free port is for tests alone.
  EXPECT_EQ(from({{"QIVDRA_PORT", "0"}, {"QIVDRA_TEST", "1"}}).PORT, 0);
  EXPECT_EQ(from({{"QIVDRA_PORT", "+0"}, {"QIVDRA_TEST", "1"}}).PORT, 0);
  EXPECT_EQ(from({{"QIVDRA_PORT", "abc"}, {"QIVDRA_TEST", "1"}}).PORT, 3911);
}

TEST(Settings, TextsAndTestSwitch) {
  Settings d = from({});
  EXPECT_EQ(d.MACRO_PREFIX, "Velk_Dravo.ppam!Qiv.");
  EXPECT_EQ(d.ADDIN_NAME, "Velk_Dravo");
  EXPECT_FALSE(d.TESTING);
  // An empty prefix counts as unset, and "true" does not turn the test switch on; "1" does.
  Settings e = from({{"QIVDRA_MACRO_PREFIX", ""}, {"QIVDRA_ADDIN_NAME", "Mine"}, {"QIVDRA_TEST", "true"}});
  EXPECT_EQ(e.MACRO_PREFIX, "Velk_Dravo.ppam!Qiv.");
  EXPECT_EQ(e.ADDIN_NAME, "Mine");
  EXPECT_FALSE(e.TESTING);
  EXPECT_TRUE(from({{"QIVDRA_TEST", "1"}}).TESTING);
}

class RecordingView : public platform::LogView {
 public:
  void appendLine(const std::string& line) override { lines.push_back(line); }
  std::vector<std::string> lines;
};

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    main_ = std::make_shared<ManualMainQueue>(std::make_shared<ManualClock>());
    MainQueue::install(main_);
  }
  void TearDown() override {
    // The order matters: flush the log work first, run what it left on the main queue, and only
    // then take that queue away.
    AppState::shared().flush();
    main_->runPending();
    MainQueue::install(nullptr);
  }
  std::string fileText() {
    AppState::shared().flush();
    return readFile(AppState::logFile()).value_or("");
  }
  test::TempHome home_;
  std::shared_ptr<ManualMainQueue> main_;
};

TEST_F(LogTest, CreatesFolderAndWritesStampedLines) {
  // A message never breaks its line: a line feed or bytes that are not UTF-8 are escaped, in
  // the file and in the view alike.
  log("first\nsecond \xFF");
  std::string text = fileText();
  EXPECT_TRUE(std::regex_match(text, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d  first\\nsecond \\xff\n)"))) << text;
  main_->runPending();
  EXPECT_TRUE(AppState::shared().kept().back().ends_with("  first\\nsecond \\xff\n"));
}

TEST_F(LogTest, SizeLimitDeletesOnlyAboveOneMillionBytes) {
  fs::create_directories(AppState::logFile().parent_path());
  ASSERT_TRUE(appendToFile(AppState::logFile(), std::string(1'000'000, 'x')));
  log("kept");
  // The stamp is 19 characters plus two spaces, and "kept\n" is 5. Exactly 1,000,000 bytes is not
  // above the limit, so this line is still appended; the next call finds 1,000,026 and starts
  // over.
  EXPECT_EQ(fileText().size(), 1'000'000u + 21 + 5);
  log("fresh");
  std::string text = fileText();
  EXPECT_EQ(text.size(), 21u + 6) << "a file above the limit starts over with the new line";
  EXPECT_NE(text.find("  fresh\n"), std::string::npos);
}

TEST_F(LogTest, KeepsTheLast400LinesForTheView) {
  for (int i = 1; i <= 401; ++i) log("line " + std::to_string(i));
  main_->runPending();
  const auto& kept = AppState::shared().kept();
  ASSERT_EQ(kept.size(), 400u);
  EXPECT_TRUE(kept.front().ends_with("  line 2\n")) << kept.front();
  EXPECT_TRUE(kept.back().ends_with("  line 401\n"));
  auto view = std::make_shared<RecordingView>();
  AppState::shared().attach(view);
  // Attaching hands over the kept lines at once, without a turn of the main queue.
  EXPECT_EQ(view->lines.size(), 400u);
  log("live");
  main_->runPending();
  EXPECT_TRUE(view->lines.back().ends_with("  live\n"));
  // The view's stamp has the time alone, while the file's also has the date.
  EXPECT_TRUE(std::regex_match(view->lines.back(), std::regex(R"(\d\d:\d\d:\d\d  live\n)")));
}

}  // namespace
}  // namespace vd::companion
