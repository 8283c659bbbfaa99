// Common ground of the AI service tests: a temporary home, a catalogue folder and a models
// folder named to the program through its test switches, and a way to wait for a ticket's end.
#pragma once

#include "common/Json.h"
#include "document/base/Settings.h"
#include "document/dialogs/Dialogs.h"
#include "tests/support/EngineScript.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

namespace vd::files::test {

class ServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = settings();
    configure({});
    std::filesystem::create_directories(home_.path() / "Library/Logs");
  }
  void TearDown() override { setSettings(saved_); }

  // The settings of a run of the program with `bundleID` (the standard edition unless named),
  // with the catalogue and models switches, the scripted engine unless `env` names another, plus
  // `env`.
  void configure(std::map<std::string, std::string> env, const std::string& bundleID = "com.orsolan.velkdravo.files") {
    env["QIV_TEST_CATALOG"] = catalog_.path().string();
    env["QIV_TEST_MODELS"] = models_.path().string();
    env.emplace("QIV_TEST_ENGINE", vd::test::kFakeEngine.string());
    setSettings(Settings::make(bundleID, "1.0", std::move(env), {}));
  }

  // The ticket's result once it is no longer pending (polled; the jobs run on other threads).
  static Json finished(const std::string& ticket) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
      Json r = Dialogs::shared().result(ticket);
      if (r.value("done", false)) return r;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return {{"timeout", true}};
  }
  // The ticket's running record (progress and stage) without taking a result.
  static Json pending(const std::string& ticket) { return Dialogs::shared().result(ticket); }

  std::string logText() const;

  vd::test::TempHome home_;
  vd::test::TempFolder catalog_;
  vd::test::TempFolder models_;
  Settings saved_;
};

inline std::string ServicesTest::logText() const {
  std::ifstream in(home_.path() / "Library/Logs/Velk Dravo.log");
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace vd::files::test
