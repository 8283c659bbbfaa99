#include "common/LinkQueue.h"
#include "common/MainQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace vd {
namespace {

class LinkQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_ = std::make_shared<ManualClock>();
    main_ = std::make_shared<ManualMainQueue>(clock_);
    MainQueue::install(main_);
  }
  void TearDown() override { MainQueue::install(nullptr); }
  std::shared_ptr<ManualClock> clock_;
  std::shared_ptr<ManualMainQueue> main_;
};

// A burst is handled one link at a time, in order, each only after the last said it was done.
TEST_F(LinkQueueTest, OneLinkAtATimeInOrder) {
  std::vector<std::string> handled;
  std::vector<std::function<void()>> dones;
  LinkQueue queue([&](std::string link, std::function<void()> done) {
    handled.push_back(std::move(link));
    dones.push_back(std::move(done));
  });
  for (const char* link : {"a", "b", "c"}) queue.push(link);
  main_->runPending();
  EXPECT_EQ(handled, std::vector<std::string>{"a"});
  dones[0]();
  dones[0]();  // a second call lets no extra link in
  main_->runPending();
  EXPECT_EQ(handled, (std::vector<std::string>{"a", "b"}));
  dones[1]();
  main_->runPending();
  dones[2]();
  main_->runPending();
  EXPECT_EQ(handled, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(queue.waiting(), 0u);
  queue.push("d");  // an idle queue starts again
  main_->runPending();
  EXPECT_EQ(handled.back(), "d");
}

// The listener's thread waits while the queue is full, and never once it is released.
TEST_F(LinkQueueTest, FullQueueHoldsTheListenerBack) {
  LinkQueue queue([](std::string, std::function<void()> done) { done(); }, 2);
  for (const char* link : {"a", "b"}) queue.push(link);
  std::atomic<bool> third{false};
  std::thread listener([&] {
    queue.push("c");
    third = true;
  });
  while (queue.waiting() < 2) std::this_thread::yield();
  EXPECT_FALSE(third);
  main_->runPending();  // handles "a" and "b", making room
  listener.join();
  EXPECT_TRUE(third);
  main_->runPending();
  EXPECT_EQ(queue.waiting(), 0u);

  LinkQueue stuck([](std::string, std::function<void()>) {}, 1);
  stuck.push("x");
  std::thread blocked([&] { stuck.push("y"); });
  stuck.release();
  blocked.join();
  EXPECT_EQ(stuck.waiting(), 2u);
}

}  // namespace
}  // namespace vd
