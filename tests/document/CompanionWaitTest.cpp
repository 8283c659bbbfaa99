// The wait for the companion on virtual time: what one wait does with scripted pings and starts,
// and that everyone who asks while it runs shares it.
#include "common/Clock.h"
#include "document/bridge/CompanionWait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace vd::files {
namespace {

using namespace std::chrono_literals;

// A started program that ends without success at its `endsAt`-th look, if ever.
class ScriptedStart final : public StartedCompanion {
 public:
  explicit ScriptedStart(int endsAt) : endsAt_(endsAt) {}
  std::optional<std::string> failure() override {
    if (endsAt_ < 0 || ++looks_ < endsAt_) return std::nullopt;
    return "it stopped";
  }
  std::string silence() const override { return "it is silent"; }

 private:
  int endsAt_;
  int looks_ = 0;
};

// The companion answers from its `answersFrom`-th ping on (-1: never); a start fails with
// `problem` when one is set, else the started program ends at its `endsAt`-th look (-1: never).
struct Script {
  int answersFrom = -1;
  std::string problem;
  int endsAt = -1;
  std::atomic<int> pings{0};
  std::atomic<int> starts{0};

  CompanionWait::Steps steps() {
    return {[this] {
              const int ping = pings++;
              return answersFrom >= 0 && ping >= answersFrom;
            },
            [this]() -> CompanionStart {
              ++starts;
              if (!problem.empty()) return {nullptr, problem};
              return {std::make_shared<ScriptedStart>(endsAt), {}};
            }};
  }
};

class CompanionWaitTest : public ::testing::Test {
 protected:
  void SetUp() override { Clock::install(clock_); }
  void TearDown() override { Clock::install(nullptr); }
  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
};

TEST_F(CompanionWaitTest, OneWaitPingsStartsAndPolls) {
  struct Case {
    const char* name;
    int answersFrom;
    std::string problem;
    int endsAt;
    bool answers, wasDown;
    std::string why;
    int starts;
    double seconds;
  };
  const Case cases[] = {
      {"answers at once", 0, "", -1, true, false, "", 0, 0},
      {"answers on the third poll", 3, "", -1, true, true, "", 1, 1.5},
      {"cannot be started", -1, "it is not installed", -1, false, true, "it is not installed", 1, 0},
      {"the started program ends", -1, "", 2, false, true, "it stopped", 1, 1},
      {"never answers", -1, "", -1, false, true, "it is silent", 1, 15},
  };
  for (const auto& c : cases) {
    Script script;
    script.answersFrom = c.answersFrom;
    script.problem = c.problem;
    script.endsAt = c.endsAt;
    CompanionWait wait(script.steps());
    const auto before = clock_->elapsed();
    CompanionReadiness r = wait.ready();
    EXPECT_EQ(r.answers, c.answers) << c.name;
    EXPECT_EQ(r.wasDown, c.wasDown) << c.name;
    EXPECT_EQ(r.problem, c.why) << c.name;
    EXPECT_EQ(script.starts, c.starts) << c.name;
    EXPECT_DOUBLE_EQ(toSeconds(clock_->elapsed() - before), c.seconds) << c.name;
  }
}

TEST_F(CompanionWaitTest, EveryoneWhoAsksMeanwhileSharesTheWait) {
  Script script;
  script.problem = "it is not installed";
  std::promise<void> release;
  auto released = release.get_future().share();
  auto steps = script.steps();
  // The first ping holds the wait until every waiter has asked.
  steps.answers = [ping = steps.answers, released, first = std::make_shared<std::atomic<bool>>(true)] {
    if (first->exchange(false)) released.wait();
    return ping();
  };
  CompanionWait wait(steps);

  constexpr int kAsking = 2000;
  std::mutex mutex;
  std::vector<std::string> problems;
  for (int i = 0; i < kAsking; ++i)
    wait.whenReady([&](const CompanionReadiness& r) {
      std::lock_guard guard(mutex);
      problems.push_back(r.problem);
    });
  release.set_value();
  auto handedOut = [&] {
    std::lock_guard guard(mutex);
    return problems.size() == size_t(kAsking);
  };
  for (auto end = std::chrono::steady_clock::now() + 30s; !handedOut() && std::chrono::steady_clock::now() < end;)
    std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(handedOut());
  EXPECT_EQ(std::count(problems.begin(), problems.end(), "it is not installed"), kAsking);
  EXPECT_EQ(script.starts, 1);
  EXPECT_EQ(script.pings, 1);

  // Who asks once the outcome is out gets a wait of their own.
  {
    std::lock_guard guard(mutex);
    script.problem.clear();
    script.answersFrom = 0;
  }
  EXPECT_TRUE(wait.ready().answers);
  EXPECT_EQ(script.starts, 1);
  EXPECT_EQ(script.pings, 2);
}

}  // namespace
}  // namespace vd::files
