// The ground of a companion test: a temporary HOME, a manual clock and main queue (the test's
// thread is the main thread), default settings, and every platform service replaced by a fake
// (PowerPoint not running until the test says so).
#pragma once

#include "common/Clock.h"
#include "common/MainQueue.h"
#include "tests/support/FakeAppleScript.h"
#include "tests/support/FakePowerPoint.h"
#include "tests/support/FakeSystem.h"
#include "tests/support/FakeWorkspace.h"
#include "tests/support/Patience.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace vd::test {

class CompanionTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs `f` on another thread while this (main) thread pumps the main queue; hands back its result.
  template <class F>
  auto offMain(F f) -> std::invoke_result_t<F> {
    auto done = std::async(std::launch::async, std::move(f));
    mainQueue->pumpUntil([&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                         kPatience);
    return done.get();
  }

  // The messages logged so far, without their time stamps.
  std::vector<std::string> logged();

  std::unique_ptr<TempHome> home;
  std::shared_ptr<ManualClock> clock;
  std::shared_ptr<ManualMainQueue> mainQueue;
  std::shared_ptr<FakePowerPoint> ppt;
  std::shared_ptr<FakeWorkspace> workspace;
  std::shared_ptr<FakeAppleScript> scripts;
  std::shared_ptr<FakeTrust> trust;
  std::shared_ptr<RecordingUrlOpener> urls;
};

}  // namespace vd::test
