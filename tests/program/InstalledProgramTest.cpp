// The companion installed to a prefix of its own runs from there: it answers for its pages (the
// editor's are not installed with it) and sets up the ribbon helper from the installed resources,
// and the gradient package builds from the installed template folder.
#include "common/Files.h"
#include "common/Resources.h"
#include "companion/gradient/Package.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/LoopbackClient.h"
#include "tests/support/Patience.h"
#include "tests/support/ProgramTest.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <string>
#include <variant>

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
  EXPECT_TRUE(fs::is_regular_file(resources / "velkdravo.desktop"));
  auto built = companion::GradTemplate::build({}, resources / "gradtpl");
  ASSERT_TRUE(std::holds_alternative<std::string>(built))
      << std::get<companion::GradTemplate::Failure>(built).description;
  EXPECT_TRUE(std::get<std::string>(built).starts_with("PK\x03\x04"));
}

}  // namespace
}  // namespace vd
