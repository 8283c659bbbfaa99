// The companion as a black box: the built program started with its own HOME and no display.
#include "common/Files.h"
#include "common/Text.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

extern char** environ;

namespace vd {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kProgram = fs::path(VD_BINARY_DIR) / "bin" / "velkdravo";

class Program : public ::testing::Test {
 protected:
  // The child sees HOME and PATH, and the sanitizer settings of this run; no display.
  std::vector<std::string> environment() {
    std::vector<std::string> env = {"HOME=" + home.path().string(), "PATH=/usr/bin:/bin"};
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"})
      if (const char* value = getenv(name)) env.push_back(std::string(name) + "=" + value);
    return env;
  }

  pid_t start(std::vector<std::string> args) {
    args.insert(args.begin(), kProgram.string());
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
      std::this_thread::sleep_for(10ms);
    }
    return std::nullopt;
  }

  // Waits until the log holds `line` (after its time stamp).
  bool logShows(const std::string& line) {
    auto end = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < end) {
      for (const auto& l : splitLines(readFile(home.path() / "Library/Logs/Velk Dravo.log").value_or("")))
        if (l.size() > 21 && l.substr(21) == line) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  test::TempHome home;
};

TEST_F(Program, StartsTakesLinksFromBothStartsAndQuitsOnSigterm) {
  pid_t first = start({"qivdra://open"});
  ASSERT_TRUE(logShows("Velk Dravo " VD_VERSION " started."));
  EXPECT_TRUE(logShows("Started from PowerPoint - the side panel can connect now."));

  pid_t second = start({"qivdra://nowhere/second"});
  auto secondExit = waitExit(second, 20s);
  ASSERT_TRUE(secondExit);
  EXPECT_TRUE(WIFEXITED(*secondExit) && WEXITSTATUS(*secondExit) == 0);
  EXPECT_TRUE(logShows("Unknown link: qivdra://nowhere/second"));
  EXPECT_TRUE(fs::exists(home.path() / "Library/Application Scripts/com.microsoft.Powerpoint/Qivdra.scpt"));

  ASSERT_EQ(kill(first, SIGTERM), 0);
  auto firstExit = waitExit(first, 20s);
  if (!firstExit) kill(first, SIGKILL);
  ASSERT_TRUE(firstExit) << "did not end on SIGTERM";
  EXPECT_TRUE(WIFEXITED(*firstExit) && WEXITSTATUS(*firstExit) == 0) << *firstExit;
}

// setup installs the link handler from this file with the program's path in place of @BIN@.
TEST(DesktopEntry, DeclaresTheLinkSchemeAndValidates) {
  auto text = readFile(fs::path(VD_SOURCE_DIR) / "companion/resources/velkdravo.desktop");
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("MimeType=x-scheme-handler/qivdra;"), std::string::npos);
  EXPECT_NE(text->find("Exec=@BIN@ %u"), std::string::npos);
  if (!fs::exists("/usr/bin/desktop-file-validate")) GTEST_SKIP() << "desktop-file-utils is not installed";
  test::TempHome dir;
  auto rendered = dir.path() / "velkdravo.desktop";
  ASSERT_TRUE(writeFileAtomically(rendered, replaceAll(*text, "@BIN@", kProgram.string())));
  std::string command = "/usr/bin/desktop-file-validate";
  std::string file = rendered.string();
  char* argv[] = {command.data(), file.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace vd
