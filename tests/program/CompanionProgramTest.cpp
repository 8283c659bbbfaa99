// The companion as a black box: the built program started with its own HOME and no display.
#include "common/Files.h"
#include "common/Text.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/Patience.h"
#include "tests/support/ProgramTest.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>

// POSIX leaves this declaration to the program. posix_spawn() below gets it so that the validator
// runs in the test's own environment.
extern char** environ;

namespace vd {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using Program = test::ProgramTest;
using test::kProgram;

TEST_F(Program, StartsTakesLinksFromLaterStartsAndQuitsOnSigterm) {
  pid_t first = start({"qivdra://open"});
  // The first start must be up before the second begins, or either of them could become the
  // running companion.
  ASSERT_TRUE(logShows("Velk Dravo " VD_VERSION " started."));
  EXPECT_TRUE(logShows("Started from PowerPoint - the side panel can connect now."));

  // A link no one handles leaves a log line with its own text, which shows that it was passed on.
  // The second start still exits with 0, because handing over is all it has to do.
  pid_t second = start({"qivdra://nowhere/second"});
  auto secondExit = waitExit(second, test::kPatience);
  ASSERT_TRUE(secondExit);
  EXPECT_TRUE(WIFEXITED(*secondExit) && WEXITSTATUS(*secondExit) == 0);
  EXPECT_TRUE(logShows("Unknown link: qivdra://nowhere/second"));

  // Started again without a link, the running companion shows its status window.
  auto bareExit = waitExit(start({}), test::kPatience);
  ASSERT_TRUE(bareExit);
  EXPECT_TRUE(WIFEXITED(*bareExit) && WEXITSTATUS(*bareExit) == 0);
  EXPECT_TRUE(logShows("The status window was asked for; there is no display to show it on."));
  EXPECT_TRUE(fs::exists(home.path() / "Library/Application Scripts/com.microsoft.Powerpoint/Qivdra.scpt"));

  ASSERT_EQ(kill(first, SIGTERM), 0);
  auto firstExit = waitExit(first, test::kPatience);
  // Comes before the ASSERT, which returns from the test at once and would leave a companion that
  // ignored SIGTERM running.
  if (!firstExit) kill(first, SIGKILL);
  ASSERT_TRUE(firstExit) << "did not end on SIGTERM";
  EXPECT_TRUE(WIFEXITED(*firstExit) && WEXITSTATUS(*firstExit) == 0) << *firstExit;
}

// The program run to its end with ProgramTest's environment and `args`.
test::ChildProgram::Finished runToEnd(Program& test, const std::vector<std::string>& env,
                                      const std::vector<std::string>& args) {
  std::map<std::string, std::string> named;
  // Splits at the first '=', so "A=b=c" gives A the value "b=c". Each entry needs an '=', and a
  // later entry replaces an earlier one of the same name.
  for (const auto& entry : env) named[entry.substr(0, entry.find('='))] = entry.substr(entry.find('=') + 1);
  return test::ChildProgram::run(kProgram.string(), args, named);
}

class CommandLine : public Program {
 protected:
  test::ChildProgram::Finished run(const std::vector<std::string>& args) { return runToEnd(*this, environment(), args); }
};

TEST_F(CommandLine, Answers) {
  const std::string usage = "Usage: velkdravo [LINK]\n";
  auto help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  // rfind() from position 0 can match only at the very start, so this reads as "begins with".
  EXPECT_EQ(help.out.rfind(usage, 0), 0u) << help.out;
  for (const char* option : {"--help", "--version"}) EXPECT_NE(help.out.find(option), std::string::npos) << option;
  EXPECT_EQ(help.err, "");
  auto version = run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "velkdravo " VD_VERSION "\n");
  // The valid link comes first on purpose: the unknown option has to stop the start before that
  // link is acted on, as the check for the Library folder at the end confirms. Errors go to stderr
  // with status 2 and leave stdout empty.
  auto wrong = run({"qivdra://open", "--bogus"});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_EQ(wrong.out, "");
  EXPECT_EQ(wrong.err.rfind("velkdravo: unknown option --bogus\n" + usage, 0), 0u) << wrong.err;
  EXPECT_FALSE(fs::exists(home.path() / "Library")) << "none of these starts the companion";
}

TEST_F(CommandLine, ARuntimeFolderThatCannotBeMadeEndsTheStart) {
  // A folder can't be made beneath a plain file, whatever rights the user running the test has.
  ASSERT_TRUE(writeFileAtomically(home.path() / "blocked", "a file where the runtime folder should be"));
  extraEnvironment = {"XDG_RUNTIME_DIR=" + (home.path() / "blocked").string()};
  auto started = run({"qivdra://open"});
  EXPECT_NE(started.status, 0);
  const std::string said = "velkdravo: Cannot start: the runtime folder " + (home.path() / "blocked/velkdravo").string();
  ASSERT_EQ(started.err.rfind(said, 0), 0u) << started.err;
  // Cuts the 11 characters of "velkdravo: " from the front and the newline from the end, 12 in
  // all: an output of 100 characters leaves 88. The ASSERT above guarantees the prefix, so the
  // subtraction can't wrap.
  EXPECT_TRUE(logShows(started.err.substr(11, started.err.size() - 12))) << "the same sentence is in the log";
}

// setup installs the link handler from this file with the program's path in place of @BIN@.
TEST(DesktopEntry, DeclaresTheLinkSchemeAndValidates) {
  auto text = readFile(fs::path(VD_SOURCE_DIR) / "companion/resources/velkdravo.desktop");
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("MimeType=x-scheme-handler/qivdra;"), std::string::npos);
  EXPECT_NE(text->find("Exec=@BIN@ %u"), std::string::npos);
  // The text checks come before this, so they count even where the validator is missing.
  if (!fs::exists("/usr/bin/desktop-file-validate")) GTEST_SKIP() << "desktop-file-utils is not installed";
  test::TempHome dir;
  auto rendered = dir.path() / "velkdravo.desktop";
  // The validator gets the entry as setup would install it, with a real path in place of the
  // marker.
  ASSERT_TRUE(writeFileAtomically(rendered, replaceAll(*text, "@BIN@", kProgram.string())));
  std::string command = "/usr/bin/desktop-file-validate";
  std::string file = rendered.string();
  // posix_spawn() wants writable strings and a closing null pointer, so both texts live in local
  // variables.
  char* argv[] = {command.data(), file.data(), nullptr};
  pid_t pid = 0;
  // Returns the error number itself, with 0 for success, and does not report through errno.
  ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace vd
