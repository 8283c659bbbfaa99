// The ground of a black-box test of a built program on the test's own X server: ProgramTest's
// HOME and port, with the server's DISPLAY and XAUTHORITY and a private runtime folder in
// `extraEnvironment`. Skips when Xvfb is not installed; a subclass's SetUp calls this one first
// and returns when it skipped or failed.
#pragma once

#include "tests/support/ProgramTest.h"
#include "tests/windows/XServer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace vd::test {

class ProgramOnX : public ProgramTest {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "Xvfb is not installed: no window tests";
    std::string why;
    x = XServer::shared(&why);
    ASSERT_TRUE(x) << why;
    auto runtime = home.path() / "run";
    std::filesystem::create_directories(runtime);
    chmod(runtime.c_str(), 0700);
    auto env = x->environment();
    extraEnvironment = {"DISPLAY=" + env["DISPLAY"], "XAUTHORITY=" + env["XAUTHORITY"],
                        "XDG_RUNTIME_DIR=" + runtime.string()};
    // Where the machine cannot sandbox WebKit's processes, the run's own setting passes on.
    if (const char* sandbox = std::getenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS"))
      extraEnvironment.push_back(std::string("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=") + sandbox);
  }

  // Whether SetUp went through: a subclass adds its own set-up only then.
  bool readyOnX() const { return !IsSkipped() && !HasFatalFailure(); }

  XServer* x = nullptr;
};

}  // namespace vd::test
