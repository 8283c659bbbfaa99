#include "common/Defaults.h"
#include "common/EndWait.h"
#include "common/Files.h"
#include "common/Paths.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>

namespace vd {
namespace {

namespace fs = std::filesystem;

class TempHome : public ::testing::Test {
 protected:
  test::TempHome temp_;
  const fs::path home_ = temp_.path();
};

TEST_F(TempHome, PathsFollowHome) {
  EXPECT_EQ(Paths::logFile(), home_ / "Library/Logs/Velk Dravo.log");
  EXPECT_EQ(Paths::applicationScripts(), home_ / "Library/Application Scripts/com.microsoft.Powerpoint");
  EXPECT_TRUE(Paths::isInside("/a/b", "/a/b/c/../d"));
  EXPECT_FALSE(Paths::isInside("/a/b", "/a/b/../c"));
  EXPECT_FALSE(Paths::isInside("/a/b", "/a/b"));
}

TEST_F(TempHome, DefaultsPersistAtomicallyAndSurviveDamage) {
  fs::path file = home_ / "Library/Preferences/x.json";
  {
    Defaults d(file);
    EXPECT_EQ(d.string("axAskedFor"), std::nullopt);
    EXPECT_TRUE(d.set("axAskedFor", "1.0"));
    EXPECT_TRUE(d.set("nudge", 2.5));
  }
  Defaults again(file);
  EXPECT_EQ(again.string("axAskedFor"), "1.0");
  EXPECT_EQ(again.number("nudge"), 2.5);
  EXPECT_EQ(again.string("nudge"), std::nullopt);
  for (auto& entry : fs::directory_iterator(file.parent_path()))
    EXPECT_EQ(entry.path().filename(), "x.json");  // no temporary files left behind
  ASSERT_TRUE(writeFileAtomically(file, "{not json"));
  EXPECT_EQ(again.get("nudge"), std::nullopt);
  EXPECT_TRUE(again.set("lastDir", "/tmp"));
  EXPECT_EQ(again.string("lastDir"), "/tmp");
}

TEST_F(TempHome, ReadFileRefusesNonRegularAndOversized) {
  fs::path fifo = home_ / "pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(readFile(fifo), std::nullopt);
  EXPECT_EQ(readFile(home_), std::nullopt);
  fs::path small = home_ / "small";
  ASSERT_TRUE(writeFileAtomically(small, "12345"));
  EXPECT_EQ(readFile(small, 5), "12345");
  EXPECT_EQ(readFile(small, 4), std::nullopt);
  // A file can hold more than its size says (this one claims 0 bytes), or grow while it is read:
  // the bound holds all the same.
  std::error_code why;
  EXPECT_EQ(readFile("/proc/self/maps", 16, &why), std::nullopt);
  EXPECT_EQ(why, std::errc::file_too_large);
  ASSERT_TRUE(appendToFile(small, "6\n"));
  EXPECT_EQ(readFile(small), "123456\n");
}

// Every way a replacing write can fail leaves its folder as it was: the old file whole and nothing
// beside it. Each write runs in a child process, which may lower its limits or end its work first.
TEST_F(TempHome, FailedWritesLeaveNothingBeside) {
  const fs::path dir = home_ / "drawings";
  const fs::path drawing = dir / "Drawing.svg";
  struct Case {
    const char* name;
    fs::path target;
    std::function<void()> inChild;
    std::errc why;
  };
  const Case cases[] = {
      {"the target is a folder", dir / "folder", [] {}, std::errc::is_a_directory},
      {"the target's folder is a file", drawing / "inner.svg", [] {}, std::errc::not_a_directory},
      {"the file grows past the process's limit", drawing,
       [] {
         rlimit limit{};
         ::getrlimit(RLIMIT_FSIZE, &limit);
         limit.rlim_cur = 4096;
         ::setrlimit(RLIMIT_FSIZE, &limit);
         ::signal(SIGXFSZ, SIG_IGN);
       },
       std::errc::file_too_large},
      {"the program has ended its work", drawing, [] { EndWait::process().finish(secs(0)); },
       std::errc::operation_canceled},
  };
  auto listing = [&] {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) names.insert(entry.path().string());
    return names;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir);
    ASSERT_TRUE(writeFileAtomically(drawing, "old"));
    ASSERT_TRUE(writeFileAtomically(dir / "folder/kept.svg", "kept"));
    const auto before = listing();
    pid_t child = fork();
    if (child == 0) {
      c.inChild();
      std::error_code why;
      bool written = writeFileAtomically(c.target, std::string(65536, 'n'), &why);
      _exit(written ? 1 : why == c.why ? 0 : 2);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
    EXPECT_EQ(listing(), before);
    EXPECT_EQ(readFile(drawing), "old");
  }
}

}  // namespace
}  // namespace vd
