// The copy macro's script and reply: quoting, the errors PowerPoint's side can give, the
// fields of an "OK|" answer, and the file name a picture is kept under.
#include "common/Text.h"
#include "document/trace/SlidePic.h"
#include "platform/Services.h"
#include "tests/support/FakeAppleScript.h"

#include <gtest/gtest.h>

namespace vd::files {
namespace {

TEST(SlidePicRun, QuotesEveryTextIntoTheScript) {
  EXPECT_EQ(SlidePic::script("Qiv_CopyPic", {"257", "Logo \"big\" \\ \"} & do shell script \"x"}),
            "with timeout of 60 seconds\n"
            "  tell application \"Microsoft PowerPoint\" to run VB macro macro name \"Velk_Dravo.ppam!Qiv.Qiv_CopyPic\" "
            "list of parameters {\"257\", \"Logo \\\"big\\\" \\\\ \\\"} & do shell script \\\"x\"}\n"
            "end timeout");
}

TEST(SlidePicRun, TurnsEveryOutcomeIntoAReply) {
  auto fake = std::make_shared<test::FakeAppleScript>();
  platform::installServices({.appleScript = fake});
  fake->answer("Qiv.Text", platform::ScriptValue{std::string("OK|1|2")});
  fake->answer("Qiv.Broken", platform::ScriptValue{std::string("OK|\xff")});
  fake->answer("Qiv.Number", platform::ScriptValue{int32_t(3)});
  fake->answer("Qiv.Nothing", std::nullopt);
  fake->fail("Qiv.Blocked", {-1743, "Not authorised to send Apple events to Microsoft PowerPoint."});
  fake->fail("Qiv.Failed", {-2753, "The variable x is not defined."});
  fake->fail("Qiv.Silent", {-128, ""});
  fake->fail("Qiv.Quit", {-609, "Connection is invalid."});
  const std::string notHere =
      "ERR|PowerPoint is not available on Linux, so the picture cannot be taken from the slide: save the picture as "
      "a file and open that to trace it.";
  const std::pair<const char*, std::string> cases[] = {
      {"Text", "OK|1|2"},
      {"Broken", "OK|\xEF\xBF\xBD"},
      {"Number", "ERR|PowerPoint did not answer. (0)"},
      {"Nothing", "ERR|PowerPoint did not answer. (0)"},
      {"Blocked",
       "ERR|The system is blocking Velk Dravo from asking PowerPoint for the picture: allow Velk Dravo to control "
       "PowerPoint in the system's privacy settings, then try again."},
      {"Failed", "ERR|The variable x is not defined. (-2753)"},
      {"Silent", "ERR|PowerPoint did not answer. (-128)"},
      {"Quit", notHere},
  };
  for (const auto& [macro, reply] : cases) EXPECT_EQ(SlidePic::run(macro, {}), reply) << macro;

  // This system's own answer: PowerPoint is not running.
  platform::installServices({});
  EXPECT_EQ(SlidePic::run("Qiv_CopyPic", {"1", "2"}), notHere);
}

TEST(SlidePicReply, AnAnswerThatIsNoCopyBecomesTheAlertText) {
  const std::pair<std::string, std::string> cases[] = {
      {"ERR|The shape is gone.", "The shape is gone."},
      {"ERR|", ""},
      {"OK", ""},
      {"", ""},
      {"ER", ""},
      {"Something else", "thing else"},
      {"ÄÖÜß and more", " and more"},
      {"OK|1|2|3|4|5|0|1|Logo", "PowerPoint answered: OK|1|2|3|4|5|0|1|Logo"},
      {"OK|" + std::string(200, '9'), "PowerPoint answered: OK|" + std::string(117, '9')},
  };
  for (const auto& [reply, alert] : cases) {
    auto read = SlidePic::readReply(reply, "257", "4");
    ASSERT_TRUE(std::holds_alternative<std::string>(read)) << reply;
    EXPECT_EQ(std::get<std::string>(read), alert) << reply;
  }
}

TEST(SlidePicReply, NineFieldsMakeTheOriginRecord) {
  struct Case {
    std::string reply;
    Json origin;
  };
  const Case cases[] = {
      {"OK|10.5|20|300|150|-45|1|0|Logo|extra",
       {{"slide", "257"}, {"shape", "4"}, {"name", "Logo"}, {"l", 10.5}, {"t", 20.0}, {"w", 300.0},
        {"h", 150.0}, {"rot", -45.0}, {"fh", true}, {"fv", false}}},
      {"OK|x|inf|nan|1e999|-1e999|true|2||",
       {{"slide", "257"}, {"shape", "4"}, {"name", "Picture"}, {"l", 0.0}, {"t", 0.0}, {"w", 0.0},
        {"h", 0.0}, {"rot", 0.0}, {"fh", false}, {"fv", false}}},
  };
  for (const auto& c : cases) {
    auto read = SlidePic::readReply(c.reply, "257", "4");
    ASSERT_TRUE(std::holds_alternative<SlidePic::Copied>(read)) << c.reply;
    EXPECT_EQ(std::get<SlidePic::Copied>(read).origin, c.origin) << c.reply;
  }
}

TEST(SlidePicFileName, KeepsNamesSafeAndWholeCharacters) {
  const std::string e = "\xC3\xA9";            // é, two bytes
  const std::string smile = "\xF0\x9F\x98\x80";  // four bytes
  auto repeat = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  const std::pair<std::string, std::string> cases[] = {
      {"Logo", "Logo.png"},
      {"a/b/../c", "a-b-..-c.png"},
      {std::string("nul\0byte", 8), "nul-byte.png"},
      {std::string(100, 'x'), std::string(80, 'x') + ".png"},
      {repeat(e, 100), repeat(e, 80) + ".png"},
      // Eighty four-byte characters would pass the file system's 255 bytes.
      {repeat(smile, 100), repeat(smile, 59) + ".png"},
  };
  for (const auto& [name, file] : cases) EXPECT_EQ(SlidePic::fileName(name, "png"), file) << name;
}

}  // namespace
}  // namespace vd::files
