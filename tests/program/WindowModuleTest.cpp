// The window host is a module the programs load only to show windows: a headless start maps none
// of the large libraries the modules bring, a program copied without its modules still answers
// --version and serves headless, and with a display named it ends at once with one line that
// names the missing module. The companion loads it only for its first window.
#include "common/Files.h"
#include "common/Text.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/LoopbackClient.h"
#include "tests/support/Patience.h"
#include "tests/support/ProgramTest.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vd {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The built program copied into <folder>/bin, where no lib/velkdravo lies beside it.
fs::path copyWithoutModule(const test::TempFolder& folder, const std::string& name) {
  fs::path copy = folder.path() / "bin" / name;
  fs::create_directories(copy.parent_path());
  fs::copy_file(fs::path(VD_BINARY_DIR) / "bin" / name, copy);
  return copy;
}

std::map<std::string, std::string> baseEnvironment(const fs::path& home) {
  std::map<std::string, std::string> env = {{"HOME", home.string()}, {"PATH", "/usr/bin:/bin"}};
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
    if (const char* value = std::getenv(name)) env[name] = value;
  return env;
}

struct Case {
  const char* program;
  std::map<std::string, std::string> switches;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.program; }

class MissingModule : public ::testing::TestWithParam<Case> {};

TEST_P(MissingModule, AnswersVersionAndEndsWithOneLineWhenAWindowIsNeeded) {
  test::TempFolder folder;
  const fs::path program = copyWithoutModule(folder, GetParam().program);
  auto env = baseEnvironment(folder.path());

  auto version = test::ChildProgram::run(program.string(), {"--version"}, env);
  EXPECT_EQ(version.status, 0) << version.err;
  EXPECT_EQ(version.out, std::string(GetParam().program) + " 1.0.0\n");

  fs::create_directories(folder.path() / "run");
  fs::permissions(folder.path() / "run", fs::perms::owner_all);
  env["XDG_RUNTIME_DIR"] = (folder.path() / "run").string();
  // No X server is reached: the module is looked for first.
  env["DISPLAY"] = ":93";
  for (const auto& [name, value] : GetParam().switches) env[name] = value;
  auto started = test::ChildProgram::run(program.string(), {}, env);
  EXPECT_EQ(started.status, 1);
  EXPECT_EQ(std::count(started.err.begin(), started.err.end(), '\n'), 1) << started.err;
  EXPECT_TRUE(started.err.starts_with(std::string(GetParam().program) + ": Cannot start: the window module cannot be loaded: " +
                                      (folder.path() / "lib/velkdravo/vd_gtkhost.so").string()))
      << started.err;
}

INSTANTIATE_TEST_SUITE_P(Programs, MissingModule,
                         ::testing::Values(Case{"velkdravo", {{"QIVDRA_TEST", "1"}, {"QIVDRA_PORT", "0"}}},
                                           Case{"velkdravo.files", {{"QIV_FILES_TEST_PORT", "0"}}}),
                         [](const auto& info) { return std::string(info.param.program) == "velkdravo" ? "companion" : "document"; });

// The libraries of the window toolkit, the cut-out, the slide drawing and the HEIF decoder:
// modules bring them.
constexpr const char* kModuleLibraries[] = {"libgtk-3", "libgdk-3", "libwebkit2gtk", "libjavascriptcoregtk",
                                            "libgio-2.0", "libopencv", "libpoppler", "libheif", "libde265"};

class HeadlessStart : public test::ProgramTest {
 protected:
  // The module libraries the running program has mapped.
  std::vector<std::string> mappedModuleLibraries(pid_t pid) {
    std::vector<std::string> found;
    for (const auto& line : splitLines(readFile("/proc/" + std::to_string(pid) + "/maps").value_or("")))
      for (const char* library : kModuleLibraries)
        if (line.find(std::string("/") + library) != std::string::npos &&
            std::find(found.begin(), found.end(), library) == found.end())
          found.push_back(library);
    return found;
  }

  void expectServingWithoutModuleLibraries(pid_t pid, std::optional<bool> korvel) {
    ASSERT_NE(awaitPort(pid, korvel), 0);
    const std::string ping = korvel ? "/ping" : "/api/ping";
    const std::string answer = test::exchange(
        port, "GET " + ping + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nX-Qivdra: 1\r\n\r\n");
    EXPECT_EQ(answer.substr(0, 15), "HTTP/1.1 200 OK") << answer.substr(0, 200);
    EXPECT_EQ(mappedModuleLibraries(pid), std::vector<std::string>());
    kill(pid, SIGTERM);
    if (!waitExit(pid, test::kPatience)) kill(pid, SIGKILL);
  }
};

TEST_F(HeadlessStart, CompanionMapsNoModuleLibrary) { expectServingWithoutModuleLibraries(start({}), std::nullopt); }

TEST_F(HeadlessStart, DocumentProgramMapsNoModuleLibrary) {
  test::ClosedPort noCompanion;
  program = fs::path(VD_BINARY_DIR) / "bin" / "velkdravo.files";
  fs::create_directories(home.path() / "run");
  fs::permissions(home.path() / "run", fs::perms::owner_all);
  extraEnvironment = {"XDG_RUNTIME_DIR=" + (home.path() / "run").string(), "QIV_FILES_TEST_PORT=0",
                      "QIV_FILES_TEST_COMPANION_PORT=" + std::to_string(noCompanion.port())};
  expectServingWithoutModuleLibraries(start({}), false);
}

// The companion loads the window module only for its first window: a display that cannot be
// opened is found then, said in the log, and the companion goes on serving without windows.
TEST_F(HeadlessStart, CompanionFindsAnUnreachableDisplayAtItsFirstWindow) {
  extraEnvironment = {"DISPLAY=:93"};
  pid_t pid = start({});
  ASSERT_NE(awaitPort(pid), 0);
  EXPECT_EQ(mappedModuleLibraries(pid), std::vector<std::string>());
  auto forwarded = waitExit(start({"qivdra://status"}), test::kPatience);
  ASSERT_TRUE(forwarded && WIFEXITED(*forwarded) && WEXITSTATUS(*forwarded) == 0);
  EXPECT_TRUE(logShows("No windows can be shown: the display :93 could not be opened."));
  const std::string answer = test::exchange(
      port, "GET /api/ping HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nX-Qivdra: 1\r\n\r\n");
  EXPECT_EQ(answer.substr(0, 15), "HTTP/1.1 200 OK") << answer.substr(0, 200);
  kill(pid, SIGTERM);
  if (!waitExit(pid, test::kPatience)) kill(pid, SIGKILL);
}

class HeadlessWithoutModule : public test::ProgramTest {};

TEST_F(HeadlessWithoutModule, CompanionServesWithoutTheWindowModule) {
  test::TempFolder folder;
  program = copyWithoutModule(folder, "velkdravo");
  pid_t pid = start({});
  ASSERT_NE(awaitPort(pid), 0);
  const std::string answer = test::exchange(
      port, "GET /api/ping HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nX-Qivdra: 1\r\n\r\n");
  EXPECT_EQ(answer.substr(0, 15), "HTTP/1.1 200 OK") << answer.substr(0, 200);
  kill(pid, SIGTERM);
  if (!waitExit(pid, test::kPatience)) kill(pid, SIGKILL);
}

}  // namespace
}  // namespace vd
