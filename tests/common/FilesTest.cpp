#include "common/Defaults.h"
#include "common/Files.h"
#include "common/Paths.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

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

}  // namespace
}  // namespace vd
