// The companion installed to a prefix of its own runs from there: it answers for its pages (the
// editor's are not installed with it) and sets up the ribbon helper from the installed resources,
// and the gradient package builds from the installed template folder. The whole suite installed
// lays out its .desktop files where desktops look, and its standard edition shows a file with no
// companion running.
#include "common/Files.h"
#include "common/Json.h"
#include "common/Resources.h"
#include "companion/gradient/Package.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/HttpText.h"
#include "tests/support/LoopbackClient.h"
#include "tests/support/Patience.h"
#include "tests/support/ProcessFamily.h"
#include "tests/support/ProgramTest.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace vd {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class Installed : public test::ProgramTest {
 protected:
  void SetUp() override {
    auto installed = test::ChildProgram::run(
        VD_CMAKE, {"--install", VD_BINARY_DIR, "--prefix", prefix.path().string(), "--component", "companion"},
        {{"PATH", "/usr/bin:/bin"}});
    ASSERT_EQ(installed.status, 0) << installed.out;
    program = prefix.path() / "bin" / "velkdravo";
    resources = prefix.path() / "share" / "velkdravo" / "companion";
  }

  test::TempFolder prefix;
  fs::path resources;
};

TEST_F(Installed, AnswersForItsPagesAndSetsUpTheHelperFromThePrefix) {
  pid_t pid = start({});
  ASSERT_NE(awaitPort(pid), 0);
  ASSERT_TRUE(logShows("Side panel server ready on port " + std::to_string(port) + "."));
  const std::string answer = test::exchange(
      port, "GET /pane.html HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n");
  EXPECT_EQ(answer.substr(0, 15), "HTTP/1.1 200 OK") << answer.substr(0, 200);
  EXPECT_NE(answer.find("The editor's pages are not installed"), std::string::npos) << answer;
  ASSERT_TRUE(logShows("Set up the ribbon helper. Restart PowerPoint if it was open."));
  EXPECT_EQ(readFile(home.path() / "Library/Application Scripts/com.microsoft.Powerpoint/Qivdra.scpt"),
            readFile(resources / "Qivdra.scpt"));

  kill(pid, SIGTERM);
  if (!waitExit(pid, test::kPatience)) kill(pid, SIGKILL);
}

TEST_F(Installed, GradientPackageBuildsFromTheInstalledTemplates) {
  auto built = companion::GradTemplate::build({}, resources / "gradtpl");
  ASSERT_TRUE(std::holds_alternative<std::string>(built))
      << std::get<companion::GradTemplate::Failure>(built).description;
  EXPECT_TRUE(std::get<std::string>(built).starts_with("PK\x03\x04"));
}

// The suite installed to a fresh prefix of its own (all of it, or one part), its programs run
// from there with the test's HOME, runtime folder and ports and no display.
class InstalledSuite : public test::ProgramTest {
 protected:
  void install(const std::vector<std::string>& components = {}) {
    std::vector<std::string> args = {"--install", VD_BINARY_DIR, "--prefix", prefix.path().string()};
    for (const auto& component : components) args.insert(args.end(), {"--component", component});
    auto installed = test::ChildProgram::run(VD_CMAKE, args, {{"PATH", "/usr/bin:/bin"}});
    ASSERT_EQ(installed.status, 0) << installed.out;
  }
  // Starts the installed standard edition; its open without a panel reads `file`, and it looks
  // for the companion on `companionPort`.
  pid_t startDocuments(const fs::path& file, uint16_t companionPort) {
    fs::create_directories(home.path() / "run");
    fs::permissions(home.path() / "run", fs::perms::owner_all);
    fs::create_directories(home.path() / "Library/Logs");
    extraEnvironment = {"XDG_RUNTIME_DIR=" + (home.path() / "run").string(), "QIV_FILES_TEST_PORT=0",
                        "QIV_FILES_TEST_COMPANION_PORT=" + std::to_string(companionPort),
                        "QIV_FILES_TEST=" + file.string()};
    program = prefix.path() / "bin" / "velkdravo.files";
    pid_t pid = start({});
    awaitPort(pid, false);
    return pid;
  }
  // POST /open into a window, and its result once done.
  Json openInWindow() {
    auto ask = [this](const std::string& method, const std::string& target, const std::string& body) {
      auto answer = test::parseResponse(test::exchange(port, test::httpRequest(method, target, port, "", body)));
      return answer ? parseJson(answer->body).value_or(Json()) : Json();
    };
    Json ticket = ask("POST", "/open", R"({"window":true})");
    for (int poll = 0; poll < 3000 && ticket.contains("ticket"); ++poll) {
      Json result = ask("GET", "/result?t=" + ticket["ticket"].get<std::string>(), "");
      if (result.value("done", false)) return result;
      std::this_thread::sleep_for(20ms);
    }
    return nullptr;
  }
  // A port nothing listens on now.
  static uint16_t freePort() {
    test::ClosedPort probe;
    return probe.port();
  }

  test::TempFolder prefix;
};

TEST_F(InstalledSuite, DesktopFilesNameTheInstalledProgramsAndRegisterTheirLinks) {
  install();
  const fs::path bin = prefix.path() / "bin", apps = prefix.path() / "share/applications";
  struct Entry {
    const char* file;
    const char* exec;
    const char* scheme;
  };
  const Entry entries[] = {{"velkdravo.desktop", "velkdravo %u", "qivdra"},
                           {"velkdravo.files.desktop", "velkdravo.files %U", "velkdravo-files"},
                           {"velk.dravo.korvel.desktop", "velk.dravo.korvel %U", "velkdravo-korvel"}};
  for (const auto& e : entries) {
    auto text = readFile(apps / e.file);
    ASSERT_TRUE(text) << e.file;
    EXPECT_NE(text->find("\nExec=" + (bin / e.exec).string() + "\n"), std::string::npos) << *text;
    EXPECT_NE(text->find(std::string("x-scheme-handler/") + e.scheme + ";"), std::string::npos) << *text;
    if (fs::exists("/usr/bin/desktop-file-validate"))
      EXPECT_EQ(test::ChildProgram::run("/usr/bin/desktop-file-validate", {(apps / e.file).string()}, {}).status, 0)
          << e.file;
  }
  EXPECT_FALSE(fs::exists(prefix.path() / "share/velkdravo/companion/velkdravo.desktop"))
      << "the templates, which name no program, are not installed";

  // The one command an install's user runs makes its programs the handlers of the links.
  if (!fs::exists("/usr/bin/xdg-mime")) GTEST_SKIP() << "xdg-utils is not installed";
  const fs::path data = home.path() / "data", config = home.path() / "config";
  auto registered = test::ChildProgram::run(
      (prefix.path() / "share/velkdravo/register-links").string(), {},
      {{"HOME", home.path().string()}, {"XDG_DATA_HOME", data.string()}, {"XDG_CONFIG_HOME", config.string()},
       {"PATH", "/usr/bin:/bin"}});
  ASSERT_EQ(registered.status, 0) << registered.err;
  auto chosen = readFile(config / "mimeapps.list").value_or("");
  for (const auto& e : entries) {
    EXPECT_TRUE(fs::exists(data / "applications" / e.file)) << e.file;
    EXPECT_NE(chosen.find(std::string("x-scheme-handler/") + e.scheme + "=" + e.file), std::string::npos) << chosen;
  }
}

// With no companion running, the installed standard edition starts the installed companion
// itself (never through the desktop) and shows the file.
TEST_F(InstalledSuite, TheStandardEditionStartsItsCompanionAndShowsTheFile) {
  install();
  const fs::path file = home.path() / "logo.svg";
  ASSERT_TRUE(writeFileAtomically(file, "<svg xmlns='http://www.w3.org/2000/svg'/>"));
  const uint16_t companionPort = freePort();
  pid_t pid = startDocuments(file, companionPort);
  ASSERT_NE(port, 0);
  Json opened = openInWindow();
  EXPECT_EQ(opened.value("ok", false), true) << opened.dump();
  EXPECT_EQ(opened.value("name", ""), "logo.svg") << opened.dump();
  auto ping = test::parseResponse(test::exchange(
      companionPort, "GET /api/ping HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(companionPort) +
                         "\r\nX-Qivdra: 1\r\n\r\n"));
  EXPECT_EQ(ping ? ping->status : 0, 200) << "the installed companion answers where the program looks";
  auto companions = test::descendantsRunning(pid, prefix.path() / "bin/velkdravo");
  EXPECT_EQ(companions.size(), 1u);
  for (pid_t companion : companions) test::endProcess(companion);
  kill(pid, SIGTERM);
  if (!waitExit(pid, 20s)) kill(pid, SIGKILL);
}

// Installed without its companion, the program says why it cannot show the file and what to run.
TEST_F(InstalledSuite, WithoutItsCompanionTheProgramSaysWhatToRun) {
  install({"document"});
  const fs::path file = home.path() / "logo.svg";
  ASSERT_TRUE(writeFileAtomically(file, "<svg xmlns='http://www.w3.org/2000/svg'/>"));
  pid_t pid = startDocuments(file, freePort());
  ASSERT_NE(port, 0);
  const std::string prefixText = prefix.path().string();
  EXPECT_EQ(openInWindow(),
            Json({{"ok", false},
                  {"done", true},
                  {"msg", "Velk Dravo did not start, so logo.svg can not be shown: its companion " + prefixText +
                              "/bin/velkdravo is not installed. Install the whole suite there: cmake --install "
                              "<build folder> --prefix " + prefixText + "."}}));
  kill(pid, SIGTERM);
  if (!waitExit(pid, 20s)) kill(pid, SIGKILL);
}

}  // namespace
}  // namespace vd
