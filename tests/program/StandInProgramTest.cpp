// The built companion against a scripted PowerPoint (QIVDRA_TEST_POWERPOINT): routes that need
// the add-in, driven over HTTP and checked against the record of macro calls.
#include "common/Base64.h"
#include "common/Files.h"
#include "common/Json.h"
#include "common/Text.h"
#include "tests/support/HttpText.h"
#include "tests/support/LoopbackClient.h"
#include "tests/support/Patience.h"
#include "tests/support/ProgramTest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include <signal.h>
#include <sys/stat.h>

namespace vd {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

// Runs the companion with a JSON file of macro replies in place of PowerPoint and reads back the
// calls recorded beside it in a ".calls" file. A test passes its replies to startWith(), which
// writes the script, starts the program and waits until the launch's own calls are through. It
// then sends requests with api() or call() and compares both the answer and the recorded macros,
// arguments and timeouts.
class StandIn : public test::ProgramTest {
 protected:
  void SetUp() override {
    script = home.path() / "powerpoint.json";
    auto runtime = home.path() / "run";
    // Mode 0700 is what the XDG base directory specification asks of a runtime folder.
    std::filesystem::create_directories(runtime);
    ::chmod(runtime.c_str(), 0700);
    extraEnvironment = {"QIVDRA_TEST_POWERPOINT=" + script.string(), "XDG_RUNTIME_DIR=" + runtime.string()};
  }
  void TearDown() override {
    // With no companion started, kill(0) would signal the test's own process group.
    if (pid == 0) return;
    kill(pid, SIGTERM);
    if (!waitExit(pid, test::kPatience)) kill(pid, SIGKILL);
  }

  // Writes the script (the add-in of this build answers its version) and starts the companion.
  void startWith(Json replies) {
    // Set after the test's replies were taken in, so these three override any a test gives for the
    // same macros.
    replies["Qiv_Version"] = "OK|dev";
    replies["Qiv_Panel"] = "OK";
    replies["Qiv_Unhide"] = "OK|0";
    ASSERT_TRUE(writeFileAtomically(script, replies.dump()));
    pid = start({});
    ASSERT_NE(awaitPort(pid), 0);
    ASSERT_TRUE(logShows("Side panel server ready on port " + std::to_string(port) + "."));
    // The launch asks the add-in to unhide shapes an interrupted edit left; wait for it, so it
    // cannot land among the calls a test reads.
    ASSERT_TRUE(called("Qiv_Unhide"));
  }

  bool called(const std::string& macro) {
    return test::eventually([&] {
      // The record is read afresh at each poll. A missing file counts as empty, and a line that
      // does not parse yet is skipped until a later poll.
      for (const auto& line : splitLines(readFile(script.string() + ".calls").value_or("")))
        if (auto call = parseJson(line); call && (*call)["macro"] == macro) return true;
      return false;
    }, std::chrono::milliseconds(20));
  }

  std::pair<int, std::string> call(const std::string& method, const std::string& target, const std::string& body = "") {
    auto raw = test::exchange(port, test::httpRequest(method, target, port, "X-Qivdra: 1\r\n", body));
    auto answer = test::parseResponse(raw);
    // Status 0 marks an answer that is not HTTP; the raw text takes the place of the body for the
    // failure message.
    if (!answer) return {0, raw};
    return {answer->status, answer->body};
  }
  Json api(const std::string& method, const std::string& target, const std::string& body = "") {
    return parseJson(call(method, target, body).second).value_or(Json());
  }

  // The recorded calls of these macros, in order.
  std::vector<Json> calls(std::initializer_list<std::string> macros) {
    std::vector<Json> found;
    // Searches the whole record, the launch's calls included, so it suits macros the launch does
    // not use.
    for (const auto& line : splitLines(readFile(script.string() + ".calls").value_or("")))
      if (auto call = parseJson(line); call && std::find(macros.begin(), macros.end(), (*call)["macro"]) != macros.end())
        found.push_back(*call);
    return found;
  }
  // The recorded calls from the first of `macro` on (the launch's own calls come before).
  std::vector<Json> callsFrom(const std::string& macro) {
    std::vector<Json> found;
    // A non-empty `found` means the first match has been seen; from there every call is kept,
    // whatever its macro, so a test can also prove that nothing else was called.
    for (const auto& line : splitLines(readFile(script.string() + ".calls").value_or("")))
      if (auto call = parseJson(line); call && (!found.empty() || (*call)["macro"] == macro)) found.push_back(*call);
    return found;
  }

  std::filesystem::path script;
  pid_t pid = 0;
};

TEST_F(StandIn, SlidePictureIsFetchedAndServed) {
  const std::string png = "\x89PNG\r\n\x1a\npixels";
  // The reply's fields are the slide's index, its width and height, and the picture in Base64.
  startWith({{"Qiv_Slide", "OK|2|720|405|" + base64Encode(png)}});
  EXPECT_EQ(api("GET", "/api/slide?px=800"), Json({{"ok", true}, {"index", 2}, {"w", 720}, {"h", 405}}));
  auto picture = test::parseResponse(test::exchange(port, test::httpRequest("GET", "/api/slide.png", port, "X-Qivdra: 1\r\n")));
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->status, 200);
  EXPECT_EQ(picture->headers["content-type"], "image/png");
  EXPECT_EQ(picture->body, png);
  // Exactly one call after two requests: the picture was kept from the first and served without
  // asking the add-in again.
  EXPECT_THAT(calls({"Qiv_Slide"}), ElementsAre(Json({{"macro", "Qiv_Slide"}, {"args", {"800"}}, {"timeout", 60}})));
}

TEST_F(StandIn, SelectionIsRead) {
  // The line after "OK|" is a heading and gives no item. The next is split at tabs, and "w=2"
  // becomes the number 2.
  startWith({{"Qiv_Read", "OK|header\nr1\tOval\tM 0 0\tw=2"}});
  EXPECT_EQ(api("GET", "/api/read"), Json::parse(R"({"ok":true,"items":[
      {"ref":"r1","name":"Oval","path":"M 0 0","info":{"w":2}}]})"));
  EXPECT_THAT(calls({"Qiv_Read"}), ElementsAre(Json({{"macro", "Qiv_Read"}, {"args", Json::array()}, {"timeout", 60}})));
}

TEST_F(StandIn, PlacingWithAGradientSendsTheTemplatePackage) {
  const std::string path = "S #112233 2 none G L 0 0 100 0 2 #000000 0 1 #FFFFFF 1 1 M 0 0 L 100 0 L 100 100 Z";
  startWith({{"Qiv_Insert", "OK|1\n0\tFreeform 1\t7\t10\t20\t100\t100\t0\t0\t0\t1"}, {"Qiv_TemplateFill", "OK"}});
  EXPECT_EQ(api("POST", "/api/insert", Json({{"path", path}, {"slide", 3}}).dump()),
            Json::parse(R"({"ok":true,"msg":"Placed on the slide as a PowerPoint freeform.","shapes":[
                {"k":0,"name":"Freeform 1","id":7,"l":10,"t":20,"w":100,"h":100,"rot":0,"fh":false,"fv":false}]})"));

  // Exactly three calls are expected from the placing on: the insert, the template fill and the
  // unhide.
  auto placing = callsFrom("Qiv_Insert");
  ASSERT_EQ(placing.size(), 3u);
  // The request named only a path and a slide, so the values between them are the companion's
  // defaults. The slide number 3 is passed as the text "3".
  EXPECT_EQ(placing[0], Json({{"macro", "Qiv_Insert"}, {"args", {path, "#1F1F1F", "1", "none", "", "3"}}, {"timeout", 60}}));
  EXPECT_EQ(placing[1]["macro"], "Qiv_TemplateFill");
  ASSERT_EQ(placing[1]["args"].size(), 2u);
  // The 7 is the shape id from the insert's reply, and #112233 and 2 come from the start of the
  // path.
  EXPECT_EQ(placing[1]["args"][1], "7\tk0\t#112233:2:1");
  auto zip = base64Decode(placing[1]["args"][0].get<std::string>());
  ASSERT_TRUE(zip);
  // A stored zip: local headers first, the end record last.
  EXPECT_TRUE(startsWith(*zip, std::string("PK\x03\x04", 4)));
  // An end record without a comment is 22 bytes long, so a shorter package would make the offset
  // below wrap around.
  ASSERT_GE(zip->size(), 22u);
  EXPECT_EQ(zip->substr(zip->size() - 22, 4), std::string("PK\x05\x06", 4));
  // File names stand uncompressed in a zip, so a plain search finds the entry.
  EXPECT_NE(zip->find("ppt/slides/slide1.xml"), std::string::npos);
  EXPECT_EQ(placing[2], Json({{"macro", "Qiv_Unhide"}, {"args", Json::array()}, {"timeout", 15}}));
}

TEST_F(StandIn, AFailedPlacingReportsTheAddinsMessage) {
  startWith({{"Qiv_Insert", "ERR|The slide is locked."}});
  // The text after "ERR|" reaches the client unchanged, with ok false.
  EXPECT_EQ(api("POST", "/api/insert", R"({"path":"M 0 0 L 5 5","close":true})"),
            Json({{"ok", false}, {"msg", "The slide is locked."}}));
  auto placing = callsFrom("Qiv_Insert");
  ASSERT_EQ(placing.size(), 1u) << "no unhide and no template after a failed placing";
  EXPECT_TRUE(logShows("Place FAILED: The slide is locked."));
}

TEST_F(StandIn, AnUnscriptedMacroSaysSo) {
  // Only the three replies added by startWith() are scripted here, so the theme request meets a
  // macro without one.
  startWith(Json::object());
  EXPECT_EQ(api("GET", "/api/theme"), Json({{"ok", false}, {"msg", "No answer scripted for Qiv_Theme."}}));
}

}  // namespace
}  // namespace vd
