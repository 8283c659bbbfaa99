// The ground of a black-box test of the built companion: the program started with its own HOME
// and port, no display and only the environment the test gives it, watched through its log file.
// Header-only, so that the program's place comes from the including suite's VD_BINARY_DIR.
#pragma once

#include "common/Files.h"
#include "common/Text.h"
#include "document/base/Edition.h"
#include "tests/support/LoopbackClient.h"
#include "tests/support/Patience.h"
#include "tests/support/ReportedPort.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vd::test {

inline const std::filesystem::path kProgram = std::filesystem::path(VD_BINARY_DIR) / "bin" / "velkdravo";

class ProgramTest : public ::testing::Test {
 protected:
  // The child sees HOME, PATH, the test switch with port 0 (any free port, which it reports; never
  // the shared default), the sanitizer settings of this run and `extraEnvironment`.
  std::vector<std::string> environment() {
    std::vector<std::string> env = {"HOME=" + home.path().string(), "PATH=/usr/bin:/bin", "QIVDRA_PORT=0",
                                    "QIVDRA_TEST=1"};
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
      if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
    env.insert(env.end(), extraEnvironment.begin(), extraEnvironment.end());
    return env;
  }

  // The runtime folder of the companion, or of a document program's edition, as the child sees it.
  std::filesystem::path runtimeFolder(std::optional<bool> korvel = std::nullopt) const {
    std::filesystem::path folder = home.path() / "Library/Caches/Velk Dravo/run";
    for (const auto& entry : extraEnvironment)
      if (entry.starts_with("XDG_RUNTIME_DIR=")) folder = std::filesystem::path(entry.substr(16)) / "velkdravo";
    return korvel ? folder / files::Edition::of(*korvel).bundleID : folder;
  }

  // Waits for the port the program started as `pid` reports and keeps it in `port`; 0 when the
  // program ended first. `korvel` names a document program's edition; none is the companion.
  uint16_t awaitPort(pid_t pid, std::optional<bool> korvel = std::nullopt) {
    port = awaitReportedPort(runtimeFolder(korvel), [pid] { return stillRunning(pid); });
    EXPECT_NE(port, 0) << "the program reported no port";
    return port;
  }

  pid_t start(std::vector<std::string> args) {
    args.insert(args.begin(), program.string());
    auto env = environment();
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    for (auto& e : env) envp.push_back(e.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()), 0);
    return pid;
  }

  // The exit status once the process has ended, or nothing after `limit`.
  static std::optional<int> waitExit(pid_t pid, std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
      if (waitpid(pid, &status, WNOHANG) == pid) return status;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
  }

  // Waits until the log holds `line` (after its time stamp).
  bool logShows(const std::string& line) {
    return eventually([&] {
      for (const auto& l : splitLines(readFile(home.path() / "Library/Logs/Velk Dravo.log").value_or("")))
        if (l.size() > 21 && l.substr(21) == line) return true;
      return false;
    }, std::chrono::milliseconds(20));
  }

  std::filesystem::path program = kProgram;   // the built companion unless a test installs one
  std::vector<std::string> extraEnvironment;
  TempHome home;
  uint16_t port = 0;  // once awaitPort has read it
};

}  // namespace vd::test
