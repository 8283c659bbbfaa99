// The built document program quit by SIGTERM while it saves a large drawing: whatever the moment,
// the folder then holds the old drawing or the whole new one and nothing beside it, and a save
// the program had begun or answered is there whole, also when the signal comes twice.
#include "common/Base64.h"
#include "common/Files.h"
#include "common/Json.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/HttpText.h"
#include "tests/support/JobResult.h"
#include "tests/support/LoopbackClient.h"
#include "tests/support/Patience.h"
#include "tests/support/ReportedPort.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace vd {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Each round plants a small drawing, starts the program on that folder, brings a 48 MiB save to a
// chosen moment, signals the program and then checks its exit status and what the folder holds.
// The fixture keeps the temporary folders, the reported port and the child process. Requests can
// only be built or sent after start(), because they use the port it finds. The table in the test
// pairs each moment with the contents allowed afterwards.
const std::string kProgram = std::string(VD_BINARY_DIR) + "/bin/velkdravo.files";

class QuitWhileSaving : public ::testing::Test {
 protected:
  // Starts the standard edition without windows; saves without a path go to the folder "saved".
  void start() {
    fs::create_directories(dir_ / "home/Library/Logs");
    fs::create_directories(dir_ / "runtime");
    fs::create_directories(saved());
    // A port an earlier start of this test reported is not this start's.
    fs::remove(test::documentRuntime(dir_ / "runtime", false) / "port");
    std::map<std::string, std::string> env = {{"HOME", (dir_ / "home").string()},
                                              {"XDG_RUNTIME_DIR", (dir_ / "runtime").string()},
                                              {"PATH", "/usr/bin:/bin"},
                                              {"QIV_FILES_TEST_PORT", "0"},
                                              {"QIV_FILES_TEST_COMPANION_PORT", std::to_string(noCompanion_.port())},
                                              {"QIV_FILES_TEST_NOWINDOW", "1"},
                                              {"QIV_FILES_TEST", saved().string()}};
    // The environment is built from nothing, so the sanitizer options of the test's own run are
    // handed on by name, and only those that are set.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
      if (const char* value = std::getenv(name)) env[name] = value;
    child_ = std::make_unique<test::ChildProgram>(kProgram, std::vector<std::string>{}, env);
    ASSERT_TRUE(child_->started());
    // Port 0 was asked for, so the real one is known only from the program's report. The callback
    // lets the wait see whether the child is still alive.
    port_ = test::awaitReportedPort(test::documentRuntime(dir_ / "runtime", false), [this] { return child_->running(); });
    ASSERT_NE(port_, 0) << "the program never reported its port";
  }
  void TearDown() override { child_.reset(); }

  fs::path saved() const { return dir_ / "saved"; }
  fs::path drawing() const { return saved() / "Drawing.svg"; }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(saved())) out.push_back(entry.path().filename().string());
    return out;
  }
  // Base64 turns 3 bytes into 4, so the 48 MiB drawing makes 64 MiB of request data. Without a
  // path the key is left out altogether, not sent empty.
  std::string saveRequest(const std::string& bytes, const std::optional<fs::path>& path = std::nullopt) const {
    Json body = {{"name", "Drawing.svg"}, {"ext", "svg"}, {"data", base64Encode(bytes)}};
    if (path) body["path"] = path->string();
    return test::httpRequest("POST", "/save", port_, "", body.dump());
  }
  Json ask(const std::string& request) {
    auto answer = test::parseResponse(test::exchange(port_, request));
    return answer ? parseJson(answer->body).value_or(Json()) : Json();
  }

  test::TempFolder temp_;
  // Refers into temp_, so temp_ has to stay declared before it.
  const fs::path& dir_ = temp_.path();
  test::ClosedPort noCompanion_;
  uint16_t port_ = 0;
  std::unique_ptr<test::ChildProgram> child_;
};

TEST_F(QuitWhileSaving, LeavesTheOldDrawingOrTheWholeNewOne) {
  const std::string old = "<svg xmlns='http://www.w3.org/2000/svg'/>";
  std::string large(size_t(48) << 20, '\0');
  // The letters step by 7 and shift by one more every 4096 bytes: byte 4096 is 'v', where the
  // plain pattern would give 'u'. Neighbouring blocks therefore differ, and one written in the
  // wrong place shows in the comparison.
  for (size_t i = 0; i < large.size(); ++i) large[i] = char('a' + (i * 7 + i / 4096) % 26);

  enum class Moment { halfSent, sent, aMomentAfter, writing, answered };
  // Half a request can change nothing, so the old drawing must stay. Right after sending, the
  // signal races the save and either drawing is right. Once writing has begun or an answer was
  // given, only the new one is.
  const struct {
    const char* name;
    Moment moment;
    std::optional<bool> renewed;  // the new drawing (true), the old one (false), or either
    int signals;
  } cases[] = {
      {"half the request has arrived", Moment::halfSent, false, 1},
      {"the whole request is on its way", Moment::sent, std::nullopt, 1},
      {"a moment after the request", Moment::aMomentAfter, std::nullopt, 1},
      {"the drawing is being written", Moment::writing, true, 1},
      {"the drawing is being written, signalled twice", Moment::writing, true, 2},
      {"the save was answered and is written in the background", Moment::answered, true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every round starts from one known file, otherwise a leftover of the round before would spoil
    // the check of the names.
    fs::remove_all(saved());
    ASSERT_TRUE(writeFileAtomically(drawing(), old));
    start();
    // Declared outside the switch so that the connection lasts to the end of the round: the
    // half-sent request is still pending, not hung up, when the signal arrives.
    test::LoopbackClient client(port_);
    switch (c.moment) {
      case Moment::halfSent: {
        const std::string request = saveRequest(large);
        ASSERT_TRUE(client.send(std::string_view(request).substr(0, request.size() / 2)));
        break;
      }
      case Moment::sent:
        ASSERT_TRUE(client.send(saveRequest(large)));
        break;
      case Moment::aMomentAfter:
        ASSERT_TRUE(client.send(saveRequest(large)));
        std::this_thread::sleep_for(20ms);
        break;
      case Moment::writing:
        ASSERT_TRUE(client.send(saveRequest(large)));
        // The temporary file beside the drawing, or the drawing already replaced.
        ASSERT_TRUE(test::eventually([&] {
          // On an error file_size gives the largest possible value, not an exception, so the
          // comparison is false and polling goes on.
          std::error_code ec;
          return names().size() > 1 || fs::file_size(drawing(), ec) == large.size();
        }, 1ms));
        break;
      case Moment::answered: {
        // A drawing saved once in this run is saved again to its path in the background.
        Json first = ask(saveRequest(old));
        // Each poll goes through ask() on a connection of its own, which leaves `client` unused
        // for the large save below.
        Json written = test::awaitResult([this](const std::string& path) {
          return ask(test::httpRequest("GET", path, port_));
        }, first.value("ticket", ""));
        ASSERT_EQ(written.value("ok", false), true) << written.dump();
        ASSERT_TRUE(client.send(saveRequest(large, drawing())));
        // Only the ticket is awaited, not the result, so that the signal can meet the write in the
        // background.
        auto answer = test::parseResponse(client.readAll().bytes);
        ASSERT_TRUE(answer);
        ASSERT_NE(answer->body.find("\"ticket\""), std::string::npos) << answer->body;
        break;
      }
    }
    // The signals follow each other without a pause. Standard signals do not queue, so a second
    // one may merge with a first still pending.
    for (int i = 0; i < c.signals; ++i) ASSERT_EQ(kill(child_->pid(), SIGTERM), 0);
    const auto status = child_->waitExit(test::kPatience);
    ASSERT_TRUE(status) << "did not end on SIGTERM";
    // Dying of the signal itself would not count: the program has to catch SIGTERM and exit with
    // 0.
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "wait status " << *status;
    EXPECT_EQ(names(), std::vector<std::string>{"Drawing.svg"});
    const auto now = readFile(drawing());
    ASSERT_TRUE(now);
    // Compared inside EXPECT_TRUE so that a failure prints the size and not 48 MiB of text.
    if (c.renewed) EXPECT_TRUE(*now == (*c.renewed ? large : old)) << now->size() << " bytes";
    else EXPECT_TRUE(*now == large || *now == old) << now->size() << " bytes";
  }
}

}  // namespace
}  // namespace vd
