#include "common/ChildProcess.h"
#include "tests/support/EngineScript.h"
#include "tests/support/Patience.h"
#include "tests/support/StandInEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include <unistd.h>

namespace vd {
namespace {

using test::EngineScript;
using test::say;

struct Collected {
  std::mutex mutex;
  std::string out;
  bool ended = false;
  bool endAfterOutput = false;
  std::string text() {
    std::lock_guard guard(mutex);
    return out;
  }
};

std::shared_ptr<ChildProcess> start(const std::shared_ptr<Collected>& seen) {
  return ChildProcess::start(
      test::kFakeEngine.string(), {"--config", "{}"},
      [seen](std::string_view chunk) {
        std::lock_guard guard(seen->mutex);
        if (chunk.empty()) seen->endAfterOutput = true;
        seen->out.append(chunk);
      },
      [seen] {
        std::lock_guard guard(seen->mutex);
        seen->ended = true;
      });
}

// Moves virtual time in 5 s steps while the child lives, so a terminate waiting out its grace
// period on the clock reaches its kill.
void advanceWhileRunning(ChildProcess& child, ManualClock& clock) {
  for (int i = 0; i < 2000 && child.isRunning(); ++i) {
    clock.advance(secs(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

TEST(ChildProcess, LastOutputArrivesBeforeTheEnd) {
  EngineScript script(Json{{"start", {say("last words"), {{"exit", 0}}}}});
  auto seen = std::make_shared<Collected>();
  auto child = start(seen);
  ASSERT_TRUE(child);
  ASSERT_TRUE(child->waitExit(secs(30)));
  EXPECT_EQ(seen->text(), "last words\n");
  EXPECT_TRUE(seen->ended);
  EXPECT_TRUE(seen->endAfterOutput);
  EXPECT_FALSE(child->isRunning());
  EXPECT_FALSE(child->writeLine("late"));
}

TEST(ChildProcess, ASecondChildDoesNotKeepTheFirstOnesInputOpen) {
  EngineScript script(Json{{"rest", {say("ok")}}});
  auto first = start(std::make_shared<Collected>());
  auto secondSeen = std::make_shared<Collected>();
  auto second = start(secondSeen);
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(second->writeLine("{}"));
  first->closeInput();
  EXPECT_TRUE(first->waitExit(secs(30)));
  EXPECT_TRUE(second->isRunning());
  second->closeInput();
  EXPECT_TRUE(second->waitExit(secs(30)));
  EXPECT_EQ(secondSeen->text(), "ok\n");
}

TEST(ChildProcess, TerminateKillsAChildThatIgnoresItAfterFiveSeconds) {
  auto clock = std::make_shared<ManualClock>();
  Clock::install(clock);
  EngineScript script(Json{{"start", {{{"hang", true}}}}});
  auto seen = std::make_shared<Collected>();
  auto child = start(seen);
  ASSERT_TRUE(child);
  vd::test::eventually([&] { return !seen->text().empty(); }, std::chrono::milliseconds(5));
  ASSERT_EQ(seen->text(), "{\"ev\":\"hang\"}\n");
  std::thread ending([&] { child->terminate(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(child->isRunning());
  advanceWhileRunning(*child, *clock);
  ending.join();
  EXPECT_FALSE(child->isRunning());
  Clock::install(nullptr);
}

TEST(ChildProcess, AWriteToAChildThatStopsReadingGivesUpOnTheClock) {
  auto clock = std::make_shared<ManualClock>();
  Clock::install(clock);
  EngineScript script(Json{{"start", {{{"hang", true}}}}});
  auto seen = std::make_shared<Collected>();
  auto child = start(seen);
  ASSERT_TRUE(child);
  std::atomic<bool> done{false};
  bool written = true;
  // Far more than a pipe holds, so the write must wait for a reader that never comes.
  std::thread writer([&] {
    written = child->writeLine(std::string(1 << 20, 'x'), secs(10));
    done = true;
  });
  while (!done) {
    clock->advance(secs(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  writer.join();
  EXPECT_FALSE(written);
  // What was written in part is never continued by another line.
  EXPECT_FALSE(child->writeLine("next"));
  std::thread ending([&] { child->terminate(); });
  advanceWhileRunning(*child, *clock);
  ending.join();
  EXPECT_FALSE(child->isRunning());
  Clock::install(nullptr);
}

TEST(ChildProcess, ItsEndIsItsExitEvenWhileItsOwnChildHoldsTheOutput) {
  test::StandInEnvironment stand("orphan");
  auto seen = std::make_shared<Collected>();
  auto child = ChildProcess::start(test::kStandInEngine.string(), {"--config", "{}"}, nullptr, [seen] {
    std::lock_guard guard(seen->mutex);
    seen->ended = true;
  });
  ASSERT_TRUE(child);
  // The orphan sleeps for an hour with the output open; the end must not wait for it.
  EXPECT_TRUE(child->waitExit(secs(60)));
  EXPECT_TRUE(seen->ended);
  auto orphans = test::awaitPids(stand.pids(), "child", 1);
  ASSERT_EQ(orphans.size(), 1u);
  EXPECT_TRUE(test::awaitEnded(orphans[0]));
}

TEST(ChildProcess, TerminateEndsTheWholeGroup) {
  test::StandInEnvironment stand("silent");
  auto child = ChildProcess::start(test::kStandInEngine.string(), {"--config", "{}"}, nullptr, nullptr);
  ASSERT_TRUE(child);
  auto engines = test::awaitPids(stand.pids(), "engine", 1);
  ASSERT_EQ(engines.size(), 1u);
  EXPECT_EQ(getpgid(engines[0]), engines[0]);
  ChildProcess::terminateAll();
  EXPECT_FALSE(child->isRunning());
  EXPECT_TRUE(test::processEnded(engines[0]));
}

TEST(ChildProcess, AProgramThatCannotRunSaysWhy) {
  std::string error;
  EXPECT_FALSE(ChildProcess::start("/nonexistent/engine", {}, nullptr, nullptr, &error));
  EXPECT_EQ(error, "No such file or directory");
}

}  // namespace
}  // namespace vd
