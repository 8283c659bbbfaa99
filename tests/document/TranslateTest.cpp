// Arabic words into English: POST /ai/translate, the ticket and the record each outcome of the
// translation service leaves under it.
#include "common/Json.h"
#include "document/base/Settings.h"
#include "document/dialogs/Dialogs.h"
#include "document/server/Server.h"
#include "document/translate/Translator.h"
#include "tests/support/DocumentFixture.h"

#include <gtest/gtest.h>

#include <thread>

namespace vd::files {
namespace {

// A translation service that answers as it is told and remembers what it was asked.
class ScriptedTranslator final : public Translator {
 public:
  // The defaults describe a translation that succeeds, so a case changes just the one answer it is
  // about.
  bool isAvailable = true;
  Status pairStatus = Status::installed;
  std::variant<std::string, Failure> answer = std::string("hello");
  // Calls are kept in order of arrival, so a test can check which question came first, or that
  // none came.
  std::vector<std::string> asked;

  bool available() override { return isAvailable; }
  Status status(const std::string& from, const std::string& to) override {
    asked.push_back("status " + from + ">" + to);
    return pairStatus;
  }
  std::variant<std::string, Failure> translate(const std::string& text, const std::string& from,
                                               const std::string& to) override {
    asked.push_back("translate " + text + " " + from + ">" + to);
    return answer;
  }
};

class Translation : public test::DocumentFixture {
 protected:
  // The port given here must match the Host header that post() sends.
  Translation() : DocumentFixture("com.orsolan.velkdravo.files", "4021") {}
  void TearDown() override {
    // The installed translator is shared beyond the test object, so it is cleared before the
    // fixture comes down; otherwise one test's script could answer in the next.
    Translator::install(nullptr);
    DocumentFixture::TearDown();
  }
  Json post(const std::string& body) {
    // The request is handed straight to the server's handler, so no socket or listening port is
    // involved.
    Server::Request request{"POST", "/ai/translate", {}, {{"host", "127.0.0.1:4021"}}, body};
    std::string answer = Server::handle(request);
    // The body starts four characters after the start of the blank line that ends the headers. A
    // body that is not JSON becomes a null value, which then fails the caller's comparison.
    return parseJson(answer.substr(answer.find("\r\n\r\n") + 4)).value_or(Json());
  }
  // The ticket's record once the translation has stored it.
  static Json finished(const std::string& ticket) {
    // The translation finishes after the POST has been answered, so its record is polled. 10000
    // tries with a millisecond's sleep allow at least ten seconds before a null value is returned,
    // which matches no expected record.
    for (int i = 0; i < 10000; ++i) {
      Json record = Dialogs::shared().result(ticket);
      if (record.value("done", false)) return record;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return Json();
  }
  Json translate(const std::string& text) {
    Json answer = post(Json({{"text", text}}).dump());
    // A refusal is reported with the server's answer, but the test goes on to look up the ticket.
    EXPECT_EQ(answer["ok"], true) << answer.dump();
    return finished(answer.value("ticket", ""));
  }
};

// The same message serves a language pair that could be installed and one that is unsupported: the
// page can only ask for English in both.
const char* const kLanguage =
    "Arabic words need an Arabic to English translation, which this system does not have - type it in English.";

TEST_F(Translation, EmptyOrMissingWordsStartNothing) {
  // The whole answer is compared, so a ticket handed out for one of these bodies would fail as an
  // extra field. The number 7 and the array show that text of the wrong type counts as no words.
  for (const char* body : {"", "{}", R"({"text": ""})", R"({"text": 7})", "[\"text\"]"})
    EXPECT_EQ(post(body), Json({{"ok", false}, {"msg", "No words."}})) << body;
}

TEST_F(Translation, WithoutTheArabicLanguageThePageIsAskedForEnglish) {
  // This system's own translator: no Arabic installed.
  EXPECT_EQ(translate("مرحبا بالعالم"), Json({{"ok", false}, {"done", true}, {"msg", kLanguage}}));
}

TEST_F(Translation, EachOutcomeLeavesItsRecord) {
  struct Case {
    const char* what;
    const char* bundle;
    // Applied to a fresh translator before it is installed, so a case states only how it departs
    // from success.
    std::function<void(ScriptedTranslator&)> set;
    Json record;
  };
  using Status = Translator::Status;
  const Case cases[] = {
      {"translated", "com.orsolan.velkdravo.files", [](ScriptedTranslator&) {},
       {{"ok", true}, {"done", true}, {"text", "hello"}}},
      {"downloadable only", "com.orsolan.velkdravo.files",
       [](ScriptedTranslator& t) { t.pairStatus = Status::notInstalled; },
       {{"ok", false}, {"done", true}, {"msg", kLanguage}}},
      {"unsupported", Settings::kKorvelBundleID, [](ScriptedTranslator& t) { t.pairStatus = Status::unsupported; },
       {{"ok", false}, {"done", true}, {"msg", kLanguage}}},
      {"failed", "com.orsolan.velkdravo.files",
       [](ScriptedTranslator& t) { t.answer = Translator::Failure{"The session ended."}; },
       {{"ok", false}, {"done", true}, {"msg", "Could not translate: The session ended."}}},
      {"too old", "com.orsolan.velkdravo.files", [](ScriptedTranslator& t) { t.isAvailable = false; },
       {{"ok", false}, {"done", true}, {"msg", "Arabic words need a translation service, which this system does not have - type it in English."}}},
      {"too old, Korvel", Settings::kKorvelBundleID, [](ScriptedTranslator& t) { t.isAvailable = false; },
       {{"ok", false}, {"done", true}, {"msg", "Arabic words need a translation service, which this system does not have - type it in English."}}},
  };
  for (const auto& c : cases) {
    // The settings are replaced before the request because the edition varies by case. The port
    // stays 4021 for both editions; without it Korvel would fall back to its own default and no
    // longer agree with the Host header.
    setSettings(Settings::make(c.bundle, "1.0", {{"QIV_FILES_TEST_PORT", "4021"}}, {}));
    // A new translator per case starts with an empty list of calls, so the checks below see this
    // case alone.
    auto translator = std::make_shared<ScriptedTranslator>();
    c.set(*translator);
    Translator::install(translator);
    EXPECT_EQ(translate("شكرا"), c.record) << c.what;
    // By now the finished record has been read, so the calls are complete. An unavailable service
    // must not even be asked for its status; an available one is asked for the pair's status
    // before anything else.
    if (!translator->isAvailable) EXPECT_TRUE(translator->asked.empty()) << c.what;
    else EXPECT_EQ(translator->asked.front(), "status ar>en") << c.what;
  }
}

}  // namespace
}  // namespace vd::files
