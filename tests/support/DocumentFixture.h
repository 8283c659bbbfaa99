// The document program's process state for a test: settings of one edition on a test port, a
// manual clock and main queue, the headless window host, and a companion that neither answers nor
// can be started; all put back afterwards.
#pragma once

#include "common/Clock.h"
#include "common/MainQueue.h"
#include "document/base/Settings.h"
#include "document/bridge/CompanionWait.h"
#include "document/windows/DocWindows.h"
#include "platform/ui/HeadlessUI.h"
#include "platform/ui/UIHost.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace vd::test {

class DocumentFixture : public ::testing::Test {
 protected:
  DocumentFixture(std::string bundleID, std::string port) : bundleID_(std::move(bundleID)), port_(std::move(port)) {}

  void SetUp() override {
    saved_ = files::settings();
    files::setSettings(files::Settings::make(bundleID_, "1.0", {{"QIV_FILES_TEST_PORT", port_}}, {}));
    clock_ = std::make_shared<ManualClock>();
    Clock::install(clock_);
    main_ = std::make_shared<ManualMainQueue>(clock_);
    MainQueue::install(main_);
    ui_ = std::make_shared<platform::HeadlessUI>();
    platform::UIHost::install(ui_);
    // No test starts a companion program: one that needs the companion finds none to start.
    files::CompanionWait::shared().setSteps(
        {[] { return false; }, [] { return files::CompanionStart{nullptr, "no companion in this test"}; }});
  }
  void TearDown() override {
    main_->runPending();
    files::CompanionWait::shared().setSteps({});
    // The window registry lives for the process: a test that quit leaves the next one running.
    files::DocWindows::shared().setQuitting(false);
    MainQueue::install(nullptr);
    platform::UIHost::install(nullptr);
    Clock::install(nullptr);
    files::setSettings(saved_);
  }

  files::Settings saved_;
  std::shared_ptr<ManualClock> clock_;
  std::shared_ptr<ManualMainQueue> main_;
  std::shared_ptr<platform::HeadlessUI> ui_;

 private:
  std::string bundleID_;
  std::string port_;
};

// The same with a temporary home that has a log folder, for tests that open windows: the windows
// still open are closed first, so none outlives the test that opened it.
class WindowsFixture : public DocumentFixture {
 protected:
  using DocumentFixture::DocumentFixture;

  void SetUp() override {
    DocumentFixture::SetUp();
    std::filesystem::create_directories(home_.path() / "Library/Logs");
  }
  void TearDown() override {
    for (auto& w : ui_->webWindows())
      if (!w->closed) w->close();
    DocumentFixture::TearDown();
  }

  TempHome home_;
};

}  // namespace vd::test
