#include "common/Clock.h"
#include "common/EndWait.h"
#include "common/Files.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <thread>

namespace vd {
namespace {

namespace fs = std::filesystem;

class EndWaitTest : public ::testing::Test {
 protected:
  void SetUp() override { Clock::install(clock_); }
  void TearDown() override { Clock::install(nullptr); }

  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(temp_.path())) out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
  test::TempFolder temp_;
  EndWait end_;
};

// The end waits for holds and files being written however long they take, then takes no more.
TEST_F(EndWaitTest, WaitsForWorkUnderWayThenTakesNoMore) {
  const fs::path temporary = temp_.path() / "Drawing.svg.tmp1";
  EndWait::Hold hold = end_.hold();
  ASSERT_TRUE(hold.holding());
  int fd = end_.createTemporary(temporary);
  ASSERT_GE(fd, 0);
  std::thread worker([&] {
    // The end is waiting before the work ends, and virtual time stands still meanwhile.
    while (clock_->waiting() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(::write(fd, "new", 3), 3);
    ::close(fd);
    fs::rename(temporary, temp_.path() / "Drawing.svg");
    end_.releaseTemporary(temporary);
    hold = EndWait::Hold();
  });
  EXPECT_TRUE(end_.finish(secs(5)));
  worker.join();
  EXPECT_EQ(readFile(temp_.path() / "Drawing.svg"), "new");

  EXPECT_FALSE(end_.hold().holding());
  errno = 0;
  EXPECT_EQ(end_.createTemporary(temp_.path() / "late.tmp2"), -1);
  EXPECT_EQ(errno, ECANCELED);
  EXPECT_EQ(names(), std::vector<std::string>{"Drawing.svg"});
  EXPECT_TRUE(end_.finish(secs(5)));  // a second end does not wait
}

// Past the bound the end gives up: the file being written goes, the one it was to replace stays.
TEST_F(EndWaitTest, GivingUpRemovesTheFilesBeingWritten) {
  ASSERT_TRUE(writeFileAtomically(temp_.path() / "Drawing.svg", "old"));
  const fs::path temporary = temp_.path() / "Drawing.svg.tmp1";
  EndWait::Hold hold = end_.hold();
  int fd = end_.createTemporary(temporary);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "half", 4), 4);
  std::thread bound([&] { clock_->advanceWhenWaiting(secs(5)); });
  EXPECT_FALSE(end_.finish(secs(5)));
  bound.join();
  EXPECT_EQ(names(), std::vector<std::string>{"Drawing.svg"});
  // The writer carries on to find its file gone.
  ::close(fd);
  std::error_code renamed;
  fs::rename(temporary, temp_.path() / "Drawing.svg", renamed);
  EXPECT_TRUE(renamed);
  end_.releaseTemporary(temporary);
  EXPECT_EQ(readFile(temp_.path() / "Drawing.svg"), "old");
  EXPECT_FALSE(end_.finish(secs(5)));  // the hold is still out, and nothing waits for it
}

}  // namespace
}  // namespace vd
