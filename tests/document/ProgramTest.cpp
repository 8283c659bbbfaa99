// The document program as a black box: started with the test switches, seen only through HTTP
// and its log file.
#include "common/Base64.h"
#include "common/Files.h"
#include "common/Json.h"
#include "common/PortFile.h"
#include "common/Text.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/HttpText.h"
#include "tests/support/LoopbackClient.h"
#include "tests/support/JobResult.h"
#include "tests/support/Patience.h"
#include "tests/support/PdfFixture.h"
#include "tests/support/ReportedPort.h"
#include "tests/support/TempFolder.h"

#include "tests/support/StandInServer.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

namespace vd::files {
namespace {

namespace fs = std::filesystem;
using test::httpRequest;

// Takes the request as raw text, so a test can also send a head that is written by hand. Callers
// check the optional before they read it.
std::optional<test::HttpResponse> httpExchange(uint16_t port, const std::string& request) {
  return test::parseResponse(test::exchange(port, request));
}

// Both paths point into the build tree, so the two programs have to be built before these tests
// run.
const std::string kProgram = std::string(VD_BINARY_DIR) + "/bin/velkdravo.files";
const std::string kKorvel = std::string(VD_BINARY_DIR) + "/bin/velk.dravo.korvel";

// Notes `files` in the desktop's recently-used list under HOME as this program would, the first
// newest.
void noteRecent(const fs::path& home, const std::vector<fs::path>& files) {
  // The list object, each URI string and each date belong to this function and are freed here;
  // GLib keeps its own copies.
  GBookmarkFile* list = g_bookmark_file_new();
  gint64 stamp = 1700000000;
  // Walks the files from last to first while the stamp grows, so the first file ends up newest: of
  // three files the last gets 1700000000 and the first 1700000002.
  for (auto it = files.rbegin(); it != files.rend(); ++it) {
    // The URI form percent-escapes bytes that are not plain ASCII, so a name such as
    // "bad\xFF\xFE.svg" gets through the XML list unchanged. The path has to be absolute.
    gchar* uri = g_filename_to_uri(it->c_str(), nullptr, nullptr);
    g_bookmark_file_set_mime_type(list, uri, "application/octet-stream");
    g_bookmark_file_add_application(list, uri, "com.orsolan.velkdravo.files", "velkdravo.files %u");
    GDateTime* when = g_date_time_new_from_unix_utc(stamp++);
    // Comes after the other fields, because GLib's setters can renew the modified time themselves
    // and that would spoil the order.
    g_bookmark_file_set_modified_date_time(list, uri, when);
    g_date_time_unref(when);
    g_free(uri);
  }
  // An entry of another program is not this program's.
  g_bookmark_file_add_application(list, "file:///etc/hostname", "other.editor", "other %u");
  // The write that follows creates no folders and its error is not collected, so the folder has to
  // exist first.
  fs::create_directories(home / ".local/share");
  // GLib's user data folder is .local/share under HOME when XDG_DATA_HOME is not set.
  g_bookmark_file_to_file(list, (home / ".local/share/recently-used.xbel").c_str(), nullptr);
  g_bookmark_file_free(list);
}

// Gives each test a folder, a home and a child program of its own. A test prepares files and,
// where needed, a companion first, then calls start(), and from then on talks to port_. What the
// program reads from its environment is fixed at that call.
class Program : public ::testing::Test {
 protected:
  // The log folder is there from the beginning, except in the part of AFailedStartSaysWhy that
  // removes it to see it made again.
  void SetUp() override { fs::create_directories(dir_ / "home/Library/Logs"); }
  // Lets go of the child before the members are destroyed, so its working folder is still there at
  // that moment.
  void TearDown() override { child_.reset(); }
  // Besides building the map it makes the runtime folder, so programs run directly through
  // ChildProgram::run find one too. `pick` is the path the test switch hands over in place of a
  // choice in a dialog: a file for opening, a folder for saving.
  std::map<std::string, std::string> environment(const fs::path& pick) const {
    fs::create_directories(dir_ / "runtime");
    // Port "0" leaves the choice of a free port to the system, which is why start() has to learn
    // the number from the program afterwards.
    return {{"HOME", (dir_ / "home").string()},
            {"XDG_RUNTIME_DIR", (dir_ / "runtime").string()},
            {"QIV_FILES_TEST_PORT", "0"},
            {"QIV_FILES_TEST_COMPANION_PORT", std::to_string(companionPort_)},
            {"QIV_FILES_TEST_NOWINDOW", "1"},
            {"QIV_FILES_TEST", pick.string()}};
  }
  // Starts the standard edition (or `program`) and waits until it answers.
  void start(const fs::path& pick, const std::vector<std::string>& args = {}, const std::string& program = kProgram) {
    // The two editions are told apart here by the program path, since the place where the port is
    // reported depends on the edition.
    const fs::path runtime = test::documentRuntime(dir_ / "runtime", program == kKorvel);
    // A port file left by an earlier start in this folder could be mistaken for the new program's
    // report.
    fs::remove(portFile(runtime));
    child_ = std::make_unique<test::ChildProgram>(program, args, environment(pick));
    ASSERT_TRUE(child_->started());
    // The callback tells the wait whether the program still runs, so that an early exit can be
    // told from a slow start.
    port_ = test::awaitReportedPort(runtime, [this] { return child_->running(); });
    // A fatal failure leaves only start(), not the test that called it; the test body then goes on
    // with port_ at 0 and its requests fail as well.
    ASSERT_NE(port_, 0) << "the program never reported its port";
  }
  // The Origin is that of the companion's page, as a browser would send it. A lost or unreadable
  // answer becomes a null value, so the caller's comparison fails with a message.
  Json post(const std::string& path, const Json& body) {
    auto r = httpExchange(port_, httpRequest("POST", path, port_, "Origin: " + pageOrigin() + "\r\n", body.dump()));
    EXPECT_TRUE(r);
    return r ? parseJson(r->body).value_or(Json()) : Json();
  }
  // Same rules as post(): the companion's origin is sent, and null stands for an answer that did
  // not come or is not JSON.
  Json get(const std::string& target) {
    auto r = httpExchange(port_, httpRequest("GET", target, port_, "Origin: " + pageOrigin() + "\r\n"));
    EXPECT_TRUE(r);
    return r ? parseJson(r->body).value_or(Json()) : Json();
  }
  // The standard edition's pages come from the companion.
  std::string pageOrigin() const { return "http://127.0.0.1:" + std::to_string(companionPort_); }
  // Polls GET /testdocs until a record satisfies `match`.
  Json waitForDoc(const std::function<bool(const Json&)>& match) {
    // Stays null when no record matches in time, so callers see a mismatch in the fields they
    // check next.
    Json found;
    test::eventually([&] {
      const Json docs = get("/testdocs")["docs"];
      // The first match wins. Tests that open several documents therefore look for a name or a
      // kind that only one of them has.
      for (const auto& record : docs)
        if (match(record)) {
          found = record;
          return true;
        }
      return false;
    }, std::chrono::milliseconds(10));
    return found;
  }
  // Polls GET /result like the page until the ticket is done.
  Json result(const std::string& ticket) {
    // Sends no Origin header, unlike get(). A finished result is handed out once, so a test keeps
    // the returned record and does not ask for it again.
    return test::awaitResult([this](const std::string& target) {
      auto r = httpExchange(port_, httpRequest("GET", target, port_));
      return r ? parseJson(r->body).value_or(Json()) : Json();
    }, ticket);
  }
  // Waits until the log holds `line` after its time stamp and tag.
  bool logShowsLine(const std::string& line) {
    // A log that does not exist yet reads as empty and the polling goes on. The line break is part
    // of the search, so a longer line that merely begins with `line` does not count.
    return test::eventually([&] {
      auto log = readFile(dir_ / "home/Library/Logs/Velk Dravo.log").value_or("");
      return log.find("  [files] " + line + "\n") != std::string::npos;
    }, std::chrono::milliseconds(10));
  }
  // Declared before dir_, which refers to the path inside it; members are initialised in the order
  // of declaration.
  test::TempFolder temp_;
  const fs::path& dir_ = temp_.path();
  uint16_t port_ = 0;
  // Nothing listens here unless a test starts a stand-in companion.
  test::ClosedPort noCompanion_;
  uint16_t companionPort_ = noCompanion_.port();
  std::unique_ptr<test::ChildProgram> child_;
};

TEST_F(Program, AnswersPreflightAndGuardsOriginAndHost) {
  // The path names no file; this test opens nothing and needs only a running server.
  start(dir_ / "nothing");
  auto preflight = httpExchange(port_, httpRequest("OPTIONS", "/open", port_,
                                                   "Origin: " + pageOrigin() + "\r\n"
                                                   "Access-Control-Request-Method: POST\r\n"));
  ASSERT_TRUE(preflight);
  EXPECT_EQ(preflight->status, 204);
  // The allowed origin is echoed exactly, not answered with a wildcard.
  EXPECT_EQ(preflight->headers["access-control-allow-origin"], pageOrigin());
  EXPECT_EQ(preflight->headers["access-control-allow-methods"], "GET, POST, OPTIONS");

  // A page from elsewhere is refused, and without the allow header its browser would not let it
  // read even the refusal.
  auto foreign = httpExchange(port_, httpRequest("POST", "/open", port_, "Origin: http://evil.example\r\n", "{}"));
  ASSERT_TRUE(foreign);
  EXPECT_EQ(foreign->status, 403);
  EXPECT_EQ(foreign->headers.count("access-control-allow-origin"), 0u);

  // Any host name can be made to resolve to the loopback address, so the Host header itself has to
  // name this machine. No Origin is sent here: the Host alone is enough for the refusal.
  auto rebound = httpExchange(port_, "GET /ping HTTP/1.1\r\nHost: rebound.example:" + std::to_string(port_) + "\r\n\r\n");
  ASSERT_TRUE(rebound);
  EXPECT_EQ(rebound->status, 403);
  EXPECT_EQ(rebound->body, R"({"msg":"not allowed","ok":false})");

  // The program's own port is accepted as an origin too, and "localhost" comes back as written,
  // not turned into 127.0.0.1.
  auto ping = httpExchange(port_, httpRequest("GET", "/ping", port_, "Origin: http://localhost:" + std::to_string(port_) + "\r\n"));
  ASSERT_TRUE(ping);
  EXPECT_EQ(ping->status, 200);
  EXPECT_EQ(parseJson(ping->body).value_or(Json())["ok"], true);
  EXPECT_EQ(ping->headers["access-control-allow-origin"], "http://localhost:" + std::to_string(port_));
}

// Follows an open from the request over the ticket to the record. The test switch supplies the
// file, so no dialog has to be answered.
TEST_F(Program, OpensTheTestFileThroughATicket) {
  fs::path drawing = dir_ / "Logo.dravo";
  writeFileAtomically(drawing, "<svg data-app='velk-dravo'/>");
  start(drawing);
  Json answer = post("/open", {{"kinds", {"dravo"}}});
  ASSERT_EQ(answer["ok"], true) << answer.dump();
  std::string ticket = answer["ticket"];
  Json record = result(ticket);
  EXPECT_EQ(record["ok"], true) << record.dump();
  EXPECT_EQ(record["kind"], "dravo");
  EXPECT_EQ(record["name"], "Logo.dravo");
  EXPECT_EQ(record["text"], "<svg data-app='velk-dravo'/>");
  // The first finished answer used the ticket up; a second question gets the same message as a
  // ticket nobody knows.
  EXPECT_EQ(result(ticket)["msg"], "The file dialog was closed before it answered - please try again.");
  // Read once without waiting, so the line has to be in the log by the time the result is served.
  // The drawing's text is 28 bytes long.
  auto log = readFile(dir_ / "home/Library/Logs/Velk Dravo.log").value_or("");
  EXPECT_NE(log.find("  [files] Opened Logo.dravo (28 bytes).\n"), std::string::npos) << log;
}

// Here the test switch names a folder, and the saved file takes its name from the request.
TEST_F(Program, SavesIntoTheTestFolder) {
  fs::path out = dir_ / "out";
  fs::create_directories(out);
  start(out);
  Json answer = post("/save", {{"name", "Logo.svg"}, {"ext", "svg"}, {"data", base64Encode("<svg/>")}});
  ASSERT_EQ(answer["ok"], true) << answer.dump();
  Json record = result(answer["ticket"]);
  // The whole record is compared, so an additional key would fail the test too; a path that is
  // valid UTF-8 comes without the coded form beside it.
  EXPECT_EQ(record, Json({{"ok", true}, {"done", true}, {"path", (out / "Logo.svg").string()}, {"name", "Logo.svg"}}));
  EXPECT_EQ(readFile(out / "Logo.svg"), "<svg/>");
}

// Threads of a running process.
size_t threadsOf(pid_t pid) {
  // With an error code in place of exceptions, a process that is already gone counts as 0 threads.
  std::error_code ec;
  size_t n = 0;
  // Linux lists one entry per thread in this folder. The explicit increment keeps an error during
  // the walk from throwing; the loop then ends with the count so far.
  for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/task", ec), end; !ec && it != end; it.increment(ec)) ++n;
  return n;
}

// Raises this process's soft descriptor limit (children inherit it) and puts it back at the end.
class DescriptorLimit {
 public:
  // Has to be constructed before the child is started, because a process takes its limits over at
  // its start.
  explicit DescriptorLimit(rlim_t wanted) {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit raised = saved_;
    // Stays between the present soft limit and the hard one. For 4512 wanted, a soft limit of 1024
    // and a hard one of 4096 give 4096; a soft limit of 8192 stays as it is.
    raised.rlim_cur = std::max(saved_.rlim_cur, std::min(wanted, saved_.rlim_max));
    ::setrlimit(RLIMIT_NOFILE, &raised);
    // False when the hard limit is the obstacle, as with 4096 for 4512 wanted; the test then skips
    // itself.
    ok_ = raised.rlim_cur >= wanted;
  }
  ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
  bool ok() const { return ok_; }

 private:
  rlimit saved_{};
  bool ok_ = false;
};

TEST_F(Program, IdleConnectionsHoldNoThreads) {
  // Large enough that one thread for each connection would be unmistakable in the count.
  constexpr int kIdle = 2000;
  DescriptorLimit limit(2 * kIdle + 512);
  if (!limit.ok()) GTEST_SKIP() << "the hard descriptor limit is below " << 2 * kIdle + 512;
  start(dir_ / "nothing");
  // Counted after the start, so the threads the program keeps anyway are in the baseline.
  const size_t before = threadsOf(child_->pid());
  // Holds the clients until the test ends; a client destroyed inside the loop would not stay an
  // open, idle connection.
  std::vector<std::unique_ptr<test::LoopbackClient>> idle;
  for (int i = 0; i < kIdle; ++i) {
    idle.push_back(std::make_unique<test::LoopbackClient>(port_));
    ASSERT_TRUE(idle.back()->connected()) << i;
    idle.back()->send("GET /ping HTTP/1.1\r\nHost: 127.0");  // half a request
  }
  // Connections are taken in order, so every idle one is in when this is answered.
  auto ping = httpExchange(port_, httpRequest("GET", "/ping", port_));
  ASSERT_TRUE(ping);
  EXPECT_EQ(ping->status, 200);
  // Four more threads are tolerated for the program's own work, against the 2000 that a thread per
  // connection would add.
  EXPECT_LE(threadsOf(child_->pid()), before + 4);
  ASSERT_TRUE(child_->running());
}

// Closing a TCP socket while received bytes are still unread makes Linux send a reset, and a reset
// can cost the client an answer already on its way. The server has to bring the connection to an
// orderly end even here.
TEST_F(Program, AnswerSurvivesBytesTheServerNeverReads) {
  start(dir_ / "nothing");
  test::LoopbackClient client(port_);
  // More than one receive takes, so bytes are still unread when the answer leaves.
  EXPECT_TRUE(client.send(httpRequest("GET", "/ping", port_) + std::string(12 << 20, 'z')));
  // 12 << 20 is 12 MiB behind a complete request. Only the sending half is closed, so the client
  // can still receive.
  client.shutdownWrite();
  auto got = client.readAll();
  EXPECT_TRUE(got.closed);  // an orderly end, not a reset
  auto answer = test::parseResponse(got.bytes);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(parseJson(answer->body).value_or(Json())["ok"], true);
}

TEST_F(Program, ConvertModeRunsInsteadOfTheApplication) {
  fs::path pdf = dir_ / "one.pdf";
  writeFileAtomically(pdf, test::onePagePdf("0 0 m 10 10 l S"));
  // "abc" is no page number, yet the conversion succeeds and yields the only page.
  auto converted = test::ChildProgram::run(kProgram, {"--convert", pdf.string(), "abc"}, environment(dir_));
  EXPECT_EQ(converted.status, 0);
  // rfind with position 0 can match only at the very beginning, so this is a test for a prefix.
  EXPECT_EQ(converted.out.rfind("<svg", 0), 0u) << converted.out;
  EXPECT_EQ(converted.err.rfind("pages 1 paths 1 ", 0), 0u) << converted.err;
  auto missing = test::ChildProgram::run(kProgram, {"--convert", (dir_ / "nope.pdf").string()}, environment(dir_));
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "no file\n");
  EXPECT_NE(missing.err.find("nope.pdf: No such file or directory"), std::string::npos) << missing.err;
  // The file has one page. As with the missing file, standard output carries a short fixed line
  // and standard error the reason.
  auto beyond = test::ChildProgram::run(kProgram, {"--convert", pdf.string(), "2"}, environment(dir_));
  EXPECT_EQ(beyond.status, 1);
  EXPECT_EQ(beyond.out, "no page\n");
  EXPECT_NE(beyond.err.find("There is no page 2"), std::string::npos) << beyond.err;
  // environment() makes only "runtime" itself, so a log file or a velkdravo folder beneath it
  // could come only from the program.
  EXPECT_FALSE(fs::exists(dir_ / "home/Library/Logs/Velk Dravo.log"));
  EXPECT_FALSE(fs::exists(dir_ / "runtime/velkdravo")) << "the convert mode is no start of the program";
}

TEST_F(Program, TheCommandLineAnswers) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;  // what standard output begins with
    std::string err;  // what standard error begins with
  };
  const std::string usage = "Usage: velkdravo.files [FILE or LINK]...\n       velkdravo.files --convert FILE [PAGE]\n";
  // The second case puts the option behind a file name and still gets the help. Status 2 marks a
  // wrong command line, in contrast to the 1 of a failed conversion.
  const Case cases[] = {
      {{"--help"}, 0, usage, ""},
      {{"a.dravo", "-h"}, 0, usage, ""},
      {{"--version"}, 0, "velkdravo.files " VD_VERSION "\n", ""},
      {{"--frobnicate"}, 2, "", "velkdravo.files: unknown option --frobnicate\n" + usage},
      {{"--convert"}, 2, "", "velkdravo.files: --convert needs a PDF file\n" + usage},
  };
  for (const auto& c : cases) {
    auto run = test::ChildProgram::run(kProgram, c.args, environment(dir_));
    EXPECT_EQ(run.status, c.status) << c.args[0];
    EXPECT_EQ(run.out.substr(0, c.out.size()), c.out) << c.args[0];
    EXPECT_EQ(run.err.substr(0, c.err.size()), c.err) << c.args[0];
    // Every text begins with the empty string, so the prefix test above says nothing in that case;
    // silence has to be checked on its own.
    if (c.out.empty()) {
      EXPECT_EQ(run.out, "") << c.args[0];
    }
    if (c.err.empty()) {
      EXPECT_EQ(run.err, "") << c.args[0];
    }
  }
  // The usage lines do not mention --help and --version, so the rest of the help text has to be
  // searched for them.
  auto help = test::ChildProgram::run(kProgram, {"--help"}, environment(dir_));
  for (const char* option : {"--convert FILE [PAGE]", "--help", "--version"})
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  EXPECT_FALSE(fs::exists(dir_ / "runtime/velkdravo")) << "none of these starts the program";
}

// A start that cannot go on says why on standard error and in the log, and ends with a nonzero
// status: a port another program holds, a runtime folder that cannot be made.
TEST_F(Program, AFailedStartSaysWhy) {
  // Binds port 0 to get a free port from the system and keeps the socket listening until the
  // program has ended, so the program surely meets an occupied port.
  int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // getsockname reads this as the room available and writes back the length used.
  socklen_t size = sizeof at;
  ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  ASSERT_EQ(::listen(holder, 1), 0);
  ::getsockname(holder, reinterpret_cast<sockaddr*>(&at), &size);
  // The kernel fills in the port in network byte order.
  const std::string held = std::to_string(ntohs(at.sin_port));
  auto env = environment(dir_);
  env["QIV_FILES_TEST_PORT"] = held;
  auto taken = test::ChildProgram::run(kProgram, {}, env);
  ::close(holder);
  EXPECT_NE(taken.status, 0);
  EXPECT_NE(taken.err.find("velkdravo.files: cannot serve on 127.0.0.1:" + held + " (Address already in use)"),
            std::string::npos)
      << taken.err;
  EXPECT_TRUE(logShowsLine("Port " + held + " not available (Address already in use) - quitting."));

  // A fresh home without its Logs folder: the folders are made and the line is kept.
  fs::remove_all(dir_ / "home/Library");
  // A plain file stands where a folder is needed. Making a folder beneath it fails even for root,
  // which missing permissions would not achieve.
  ASSERT_TRUE(writeFileAtomically(dir_ / "blocked", "a file where the runtime folder should be"));
  env = environment(dir_);
  env["XDG_RUNTIME_DIR"] = (dir_ / "blocked").string();
  auto noFolder = test::ChildProgram::run(kProgram, {}, env);
  EXPECT_NE(noFolder.status, 0);
  const std::string said = "velkdravo.files: Cannot start: the runtime folder " + (dir_ / "blocked/velkdravo").string();
  // Only the beginning is fixed, since the reason after the path is left open. This check and the
  // next are fatal because the substr below counts on the prefix and the line break.
  ASSERT_EQ(noFolder.err.rfind(said, 0), 0u) << noFolder.err;
  ASSERT_TRUE(noFolder.err.ends_with("\n"));
  const std::string prefix = "velkdravo.files: ";
  // Cuts off the 17 characters of the prefix and the final line break; what is left has to stand
  // in the log word for word.
  EXPECT_TRUE(logShowsLine(noFolder.err.substr(prefix.size(), noFolder.err.size() - prefix.size() - 1)));
}

TEST_F(Program, AnswersTheDocumentRoutes) {
  fs::path drawing = dir_ / "Logo.dravo";
  writeFileAtomically(drawing, "<svg data-app='velk-dravo'/>");
  // Each file meets one rule of the recent list: `gone` is listed but deleted, `unlisted` exists
  // but is not listed, and `older` passes both.
  fs::path older = dir_ / "older.svg", gone = dir_ / "gone.svg", unlisted = dir_ / "unlisted.svg";
  for (const auto& f : {older, gone, unlisted}) writeFileAtomically(f, "<svg/>");
  noteRecent(dir_ / "home", {drawing, gone, older});
  fs::remove(gone);
  // A companion that answers, so the AI Vector window opens.
  test::StandInServer companion([](const std::string&) {
    return std::string("HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\n{\"ok\":true}");
  });
  // Set before start(), which passes the number on to the program.
  companionPort_ = companion.port();
  start(drawing);

  Json korvel = get("/korvel");
  EXPECT_EQ(korvel["ok"], true);
  EXPECT_EQ(korvel["korvel"], false);
  EXPECT_EQ(korvel["powerpoint"], false);

  // New drawings: sizes held to 1..16000, numbered names, the record readable through /doc.
  struct NewCase {
    Json body;
    std::string name;
    double w, h;
  };
  // A width of 0 is raised to 1 and 99999 lowered to 16000, while a missing or non-numeric size
  // gives 960 by 540. The number in a name counts the drawings, not the unnamed ones: the second
  // is called "a/b", and the third still becomes Untitled-3.
  const NewCase drawings[] = {
      {{{"w", 0}, {"name", "  "}}, "Untitled-1", 1, 540},
      {{{"w", 99999}, {"h", "tall"}, {"name", "a/b"}}, "a/b", 16000, 540},
      {Json::object(), "Untitled-3", 960, 540},
  };
  for (const auto& c : drawings) {
    ASSERT_EQ(post("/new", c.body), Json({{"ok", true}}));
    // The answer to /new comes without an id, so the drawing is found by its name, which is
    // different in each case.
    Json made = waitForDoc([&](const Json& r) { return r["name"] == c.name; });
    ASSERT_EQ(made["kind"], "new") << c.name;
    Json record = get("/doc?id=" + made["id"].get<std::string>());
    EXPECT_EQ(record["w"], c.w) << c.name;
    EXPECT_EQ(record["h"], c.h) << c.name;
    EXPECT_EQ(record["path"], "");
    EXPECT_TRUE(logShowsLine("test: new drawing " + made["id"].get<std::string>()));
  }
  EXPECT_EQ(get("/doc?id=nope")["msg"], "This drawing is no longer open.");

  // The answer confirms only the request; the window shows up afterwards in the list of documents.
  EXPECT_EQ(post("/vector", Json::object()), Json({{"ok", true}}));
  EXPECT_EQ(waitForDoc([](const Json& r) { return r["kind"] == "aivector"; })["name"], "AI Vector");
  EXPECT_EQ(post("/front", Json::object()), Json({{"ok", true}}));

  // Recent files: this program's, existing, newest first.
  Json recent = get("/recent");
  // The complete list is compared, so the entry of the other program has to be absent as well.
  Json expected = Json::array();
  for (const auto& f : {drawing, older})
    expected.push_back({{"name", f.filename().string()}, {"path", f.string()}, {"folder", dir_.string()}});
  EXPECT_EQ(recent["files"], expected) << recent.dump();
  // A file that exists but is not in the list gets the same refusal as a deleted one, so this
  // route opens nothing beyond the list.
  for (const auto& f : {gone, unlisted})
    EXPECT_EQ(post("/openrecent", {{"path", f.string()}})["msg"], "That file is no longer there.") << f;
  EXPECT_EQ(post("/openrecent", {{"path", older.string()}}), Json({{"ok", true}}));
  Json opened = waitForDoc([](const Json& r) { return r["name"] == "older.svg"; });
  EXPECT_EQ(get("/doc?id=" + opened["id"].get<std::string>())["path"], older.string());

  // An open with a window answers the new document's id; its record is served.
  Json ticket = post("/open", {{"window", true}});
  // With a window the result carries the id of the new document, and the content is fetched
  // separately through /doc.
  Json done = result(ticket["ticket"]);
  ASSERT_EQ(done["window"], true) << done.dump();
  Json record = get("/doc?id=" + done["id"].get<std::string>());
  EXPECT_EQ(record["name"], "Logo.dravo");
  EXPECT_EQ(record["path"], drawing.string());

  EXPECT_EQ(post("/tracepick", Json::object()), Json({{"ok", true}}));
  // This edition does not pass /api requests on; they end as unknown ones although a companion is
  // answering.
  EXPECT_EQ(get("/api/ping")["msg"], "unknown request /api/ping");
}

// A recent file opens again whatever bytes its name holds, and its log line stays one line.
TEST_F(Program, RecentFilesWithOddNamesOpenAgain) {
  struct Case {
    std::string name;    // the file's bytes
    std::string shown;   // as the page shows it
    std::string logged;  // as the log line says it
  };
  // Neither FF nor FE can occur in UTF-8, so the page gets the replacement character (EF BF BD)
  // for each. The log writes them, like line breaks and tabs, as visible escapes.
  const Case cases[] = {
      {"bad\xFF\xFE.svg", "bad\xEF\xBF\xBD\xEF\xBF\xBD.svg", "bad\\xff\\xfe.svg"},
      {"line\nfeed.svg", "line\nfeed.svg", "line\\nfeed.svg"},
      {"tab\there.svg", "tab\there.svg", "tab\\there.svg"},
      {"plain.svg", "plain.svg", "plain.svg"},
  };
  std::vector<fs::path> files;
  for (const auto& c : cases) {
    files.push_back(dir_ / c.name);
    ASSERT_TRUE(writeFileAtomically(files.back(), "<svg/>"));
  }
  // The first file is noted as the newest, so the list comes back in the order of the cases and
  // one index serves both.
  noteRecent(dir_ / "home", files);
  start(dir_ / "nothing");

  Json listed = get("/recent")["files"];
  ASSERT_EQ(listed.size(), std::size(cases)) << listed.dump();
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const Json& entry = listed[i];
    EXPECT_EQ(entry["name"], c.shown);
    // The page sends back the entry it was given.
    ASSERT_EQ(post("/openrecent", entry), Json({{"ok", true}})) << entry.dump();
    Json opened = waitForDoc([&](const Json& r) { return r["name"] == c.shown; });
    ASSERT_TRUE(opened.contains("id")) << c.shown;
    Json record = get("/doc?id=" + opened["id"].get<std::string>());
    std::string path = record["path"];
    // JSON text cannot carry bytes that are not UTF-8. When pathB64 is there it holds the real
    // path, and `path` is only what can be shown.
    if (auto coded = record.find("pathB64"); coded != record.end()) path = base64Decode(coded->get<std::string>()).value();
    EXPECT_EQ(path, files[i].string());
    EXPECT_TRUE(logShowsLine("Opened " + c.logged + " (6 bytes).")) << c.logged;
  }
  // A page that sends back only the text it shows still opens the file; a name listed nowhere does not.
  EXPECT_EQ(post("/openrecent", {{"path", (dir_ / cases[0].shown).string()}}), Json({{"ok", true}}));
  // Close to the first name but not equal to the shown form of any listed file, so it is not
  // guessed at.
  EXPECT_EQ(post("/openrecent", {{"path", (dir_ / "bad.svg").string()}})["msg"], "That file is no longer there.");
  EXPECT_TRUE(isValidUTF8(readFile(dir_ / "home/Library/Logs/Velk Dravo.log").value_or("")));
}

TEST_F(Program, TheKorvelBridgeForwardsToTheCompanion) {
  start(dir_ / "nothing", {}, kKorvel);
  // Sends no Origin; a case that needs more headers adds them itself.
  auto api = [&](const std::string& method, const std::string& target, const std::string& headers = "") {
    return httpExchange(port_, httpRequest(method, target, port_, headers, method == "POST" ? "{}" : ""));
  };
  auto down = api("GET", "/api/ping");
  ASSERT_TRUE(down);
  EXPECT_EQ(parseJson(down->body).value_or(Json())["msg"], "Velk Dravo for PowerPoint is not running.");
  // With the companion away, the insert route answers with advice of its own, not the general
  // message.
  auto place = api("POST", "/api/insert");
  EXPECT_EQ(parseJson(place->body).value_or(Json())["msg"],
            "Place on Slide puts the drawing on PowerPoint's current slide - open PowerPoint with a presentation first.");
  // Browsers set Sec-Fetch-Site themselves and page scripts cannot change it. It gives a foreign
  // page away on a plain GET, where no Origin need be sent.
  auto foreign = api("GET", "/api/slide/picture", "Sec-Fetch-Site: cross-site\r\n");
  EXPECT_EQ(foreign->status, 403);
  EXPECT_EQ(foreign->body, R"({"msg":"not allowed","ok":false})");
}

TEST_F(Program, TheKorvelBridgeHandsBackTheCompanionsAnswer) {
  // Answers the ping with success and anything else with 409, so a refusal at the page can only
  // come from the insert. The blank after the path keeps longer paths from matching.
  test::StandInServer companion([](const std::string& request) -> std::string {
    std::string body = request.rfind("GET /api/ping ", 0) == 0 ? R"({"ok":true})" : R"({"ok":false,"msg":"busy"})";
    std::string status = request.rfind("GET /api/ping ", 0) == 0 ? "200 OK" : "409 Conflict";
    return "HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
  });
  companionPort_ = companion.port();
  start(dir_ / "nothing", {}, kKorvel);
  auto answer = httpExchange(port_, httpRequest("POST", "/api/insert?at=1", port_, "Sec-Fetch-Site: same-origin\r\n", "{}"));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 409);
  // The companion's bytes arrive unchanged: "ok" stands before "msg" here, while the program's own
  // answers have "msg" first.
  EXPECT_EQ(answer->body, R"({"ok":false,"msg":"busy"})");
  auto seen = companion.requests();
  // One call from the page makes two requests at the companion. The insert is the second, with its
  // query kept.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].rfind("POST /api/insert?at=1 HTTP/1.1\r\n", 0), 0u) << seen[1];
}

}  // namespace
}  // namespace vd::files
