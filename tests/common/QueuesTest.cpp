#include "common/MainQueue.h"
#include "common/Queues.h"
#include "common/Semaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace vd {
namespace {

TEST(SerialQueue, RunsInOrderAndKnowsItself) {
  SerialQueue q("test.serial");
  std::vector<int> seen;
  for (int i = 0; i < 100; ++i) q.async([&, i] { seen.push_back(i); });
  bool inside = false;
  q.sync([&] { inside = q.isCurrent() && DispatchQueue::current() == &q; });
  EXPECT_TRUE(inside);
  ASSERT_EQ(seen.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[i], i);
  EXPECT_FALSE(q.isCurrent());
}

TEST(SerialQueue, SyncFromItsOwnWorkerRunsInline) {
  SerialQueue q("test.inline");
  int value = q.syncResult([&] { return q.syncResult([] { return 7; }); });
  EXPECT_EQ(value, 7);
}

TEST(ConcurrentQueue, GrowsForBlockedTasks) {
  ConcurrentQueue q("test.pool");
  Semaphore release, started;
  constexpr int kBlocked = 20;
  for (int i = 0; i < kBlocked; ++i) q.async([=] { started.signal(); release.wait(); });
  // Every task starts although none has finished: the pool grew.
  for (int i = 0; i < kBlocked; ++i) ASSERT_TRUE(started.wait(secs(10)));
  EXPECT_GE(q.threadCount(), size_t(kBlocked));
  for (int i = 0; i < kBlocked; ++i) release.signal();
}

TEST(Semaphore, AbandonedWaitIsSafe) {
  auto clock = std::make_shared<ManualClock>();
  Clock::install(clock);
  Semaphore s;
  std::thread late;
  {
    Semaphore mine = s;
    std::thread ticker([&] { clock->advanceWhenWaiting(secs(5)); });
    EXPECT_FALSE(mine.wait(secs(4)));
    ticker.join();
    late = std::thread([mine] { mine.signal(); });
  }
  late.join();
  EXPECT_TRUE(s.wait(secs(0)));
  Clock::install(nullptr);
}

TEST(Handoff, FirstPutWinsAndTimeOutGivesNothing) {
  Handoff<int> h;
  EXPECT_EQ(h.take(secs(0.01)), std::nullopt);
  h.put(1);
  h.put(2);
  EXPECT_EQ(h.take(), 1);
}

TEST(ManualMainQueue, TimersFireInVirtualTimeOrder) {
  auto clock = std::make_shared<ManualClock>();
  auto main = std::make_shared<ManualMainQueue>(clock);
  MainQueue::install(main);
  std::vector<std::string> log;
  TimerId every = MainQueue::every(secs(20), [&] { log.push_back("tick"); });
  MainQueue::after(secs(30), [&] { log.push_back("once"); });
  MainQueue::async([&] { log.push_back("posted"); });
  EXPECT_TRUE(log.empty());  // nothing runs until pumped
  main->advance(secs(45));
  EXPECT_EQ(log, (std::vector<std::string>{"posted", "tick", "once", "tick"}));
  MainQueue::cancel(every);
  main->advance(secs(100));
  EXPECT_EQ(log.size(), 4u);
  EXPECT_TRUE(MainQueue::isMain());
  MainQueue::install(nullptr);
}

TEST(ManualMainQueue, SyncFromAnotherThreadWaitsForThePump) {
  auto clock = std::make_shared<ManualClock>();
  auto main = std::make_shared<ManualMainQueue>(clock);
  MainQueue::install(main);
  std::atomic<int> answer{0};
  std::thread worker([&] {
    EXPECT_FALSE(MainQueue::isMain());
    answer = MainQueue::syncResult([] { return MainQueue::isMain() ? 42 : -1; });
  });
  EXPECT_TRUE(main->pumpUntil([&] { return answer != 0; }));
  worker.join();
  EXPECT_EQ(answer, 42);
  MainQueue::install(nullptr);
}

// Caught up means no handed-over task is waiting or running; tasks of a replaced queue, which
// will never run, do not hold the next one back.
TEST(ManualMainQueue, CaughtUpOnceEveryHandedOverTaskHasRun) {
  auto clock = std::make_shared<ManualClock>();
  auto main = std::make_shared<ManualMainQueue>(clock);
  MainQueue::install(main);
  EXPECT_TRUE(MainQueue::caughtUp());
  bool caughtUpInside = true;
  MainQueue::async([&] { caughtUpInside = MainQueue::caughtUp(); });
  MainQueue::after(secs(1), [] {});  // timers are not handed-over work
  EXPECT_FALSE(MainQueue::caughtUp());
  main->runPending();
  EXPECT_FALSE(caughtUpInside);
  EXPECT_TRUE(MainQueue::caughtUp());

  MainQueue::async([] {});
  auto next = std::make_shared<ManualMainQueue>(clock);
  MainQueue::install(next);
  EXPECT_TRUE(MainQueue::caughtUp());
  main->runPending();
  EXPECT_TRUE(MainQueue::caughtUp());
  MainQueue::install(nullptr);
}

TEST(GLibMainQueue, RunsPostsAndTimersUntilQuit) {
  auto main = std::make_shared<GLibMainQueue>();
  MainQueue::install(main);
  std::vector<std::string> log;
  MainQueue::async([&] {
    log.push_back("first");
    MainQueue::async([&] {
      log.push_back("nested");
      // Armed here, not up front: under load a timer armed first can come due before the
      // nested post runs, and both are ready at the same priority.
      MainQueue::after(secs(0.02), [&] {
        log.push_back("timer");
        MainQueue::quit();
      });
    });
    log.push_back("after");
  });
  std::thread([] { MainQueue::async([] {}); }).join();
  MainQueue::run();
  EXPECT_EQ(log, (std::vector<std::string>{"first", "after", "nested", "timer"}));
  MainQueue::install(nullptr);
}

}  // namespace
}  // namespace vd
