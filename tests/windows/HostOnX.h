// The ground of a test of the GTK host in this process: the host started on the test's own X
// server (once for the process) and the main queue on its loop. Skips when Xvfb is not installed;
// a subclass's SetUp calls this one first and returns when it skipped or failed.
#pragma once

#include "common/MainQueue.h"
#include "tests/windows/XServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace vd::test {

class HostOnX : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "Xvfb is not installed: no window tests";
    std::string why;
    ASSERT_TRUE(XServer::startHost(&why)) << why;
    MainQueue::install(std::make_shared<GLibMainQueue>());
  }

  // Whether SetUp went through: a subclass adds its own set-up only then.
  bool readyOnX() const { return !IsSkipped() && !HasFatalFailure(); }
};

}  // namespace vd::test
