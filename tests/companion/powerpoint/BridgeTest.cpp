/*
 * Drives the PowerPoint bridge against fakes: a scripted PowerPoint, workspace, script runner,
 * accessibility trust and clock from the shared fixture. PPT::run sends a macro event off the main
 * thread, one at a time, and turns whatever comes back into an "OK|..." or "ERR|..." text.
 * AddinCheck builds on it, comparing versions and reloading the add-in when they differ. Time
 * passes on the fake clock, so time-outs and polling can be checked to the exact second. The
 * remaining tests cover reply parsing, four-character codes and the accessibility prompt.
 */
#include "common/Semaphore.h"
#include "common/Text.h"
#include "companion/powerpoint/AddinCheck.h"
#include "companion/powerpoint/AXAccess.h"
#include "companion/powerpoint/MacroReply.h"
#include "companion/powerpoint/PPT.h"
#include "companion/Settings.h"
#include "companion/UserDefaults.h"
#include "tests/support/CompanionFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

namespace vd::companion {
namespace {

using test::Reply;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The text before the first bar must be exactly OK for success, and each bar after it opens one
// more field. So "OK" has no parts, "OK|" has one empty part and "OK|3|" has two.
TEST(MacroReply, FieldsAndErrors) {
  struct Case { std::string reply; bool ok; std::vector<std::string> parts; };
  const Case cases[] = {
      {"OK", true, {}},
      {"", false, {}},
      {"OK|", true, {""}},
      {"OK|3|", true, {"3", ""}},
      {"ERR|x|y", false, {"x", "y"}},
      {"OKAY|1", false, {"1"}},
  };
  for (const auto& c : cases) {
    auto f = fromMacro(c.reply);
    EXPECT_EQ(f.ok, c.ok) << c.reply;
    EXPECT_EQ(f.parts, c.parts) << c.reply;
  }
  // Only a leading "ERR|" is removed, and if nothing is left a stock sentence takes its place.
  // Text without that prefix comes back unchanged, even a bare "ERR".
  EXPECT_EQ(replyError("ERR|"), "PowerPoint did not answer.");
  EXPECT_EQ(replyError("ERR|Cancelled."), "Cancelled.");
  EXPECT_EQ(replyError("OK|ERR|x"), "OK|ERR|x");
  EXPECT_EQ(replyError("ERR"), "ERR");
}

// Each byte shifts the earlier ones up by eight bits, so "ab" gives 0x61 * 256 + 0x62 = 0x6162. A
// fifth byte pushes the first out of the 32 bits.
TEST(FourCC, FoldsBytesFirstHighest) {
  EXPECT_EQ(fourCC("GURL"), 0x4755524Cu);
  EXPECT_EQ(fourCC("----"), 0x2D2D2D2Du);
  EXPECT_EQ(fourCC("Str#"), 0x53747223u);
  EXPECT_EQ(fourCC(""), 0u);
  EXPECT_EQ(fourCC("ab"), 0x6162u);
  EXPECT_EQ(fourCC("abcde"), 0x62636465u) << "only the last four bytes survive the fold";
}

class Bridge : public test::CompanionTest {};

// A closed PowerPoint is an everyday state, not a fault: the user gets a sentence, no event is
// sent and the log stays empty. Window bounds and activation do nothing in the same way.
TEST_F(Bridge, PowerPointClosedAnswersNotRunningWithoutLogging) {
  for (const char* macro : {"Qiv_Version", "Qiv_Geom", "Qiv_Unhide"})
    EXPECT_EQ(offMain([&] { return PPT::run(macro); }),
              "ERR|PowerPoint is not running. Open your presentation in PowerPoint, then try again.");
  EXPECT_THAT(ppt->calls(), IsEmpty());
  EXPECT_THAT(logged(), IsEmpty());
  EXPECT_FALSE(PPT::windowBounds());
  PPT::activate();
  EXPECT_THAT(workspace->activations(), IsEmpty());
}

// Pins down what is sent for three kinds of call: no arguments, a list with an explicit time-out,
// and a predefined macro with its own. The time-outs are 60 seconds by default, 12.5 as passed and
// 5 for Macros::Where.
TEST_F(Bridge, BuildsTheRunMacroEvent) {
  workspace->withPowerPoint();
  Settings s;
  s.MACRO_PREFIX = "Other.ppam!M.";
  setSettings(s);
  offMain([] { return PPT::run("Qiv_Version"); });
  // An empty argument and one containing a bar must arrive as they are, since arguments travel as
  // a list and are not joined with bars.
  offMain([] { return PPT::run("Qiv_Insert", {"a", "", "c|d"}, 12.5); });
  offMain([] { return PPT::run(Macros::Where); });
  auto calls = ppt->calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].eventClass, fourCC("sPPT"));
  EXPECT_EQ(calls[0].eventID, fourCC("rVbM"));
  EXPECT_EQ(calls[0].target, "com.microsoft.Powerpoint");
  EXPECT_EQ(calls[0].fullName, "Other.ppam!M.Qiv_Version");
  EXPECT_FALSE(calls[0].args) << "no 'tpAE' parameter without arguments";
  EXPECT_EQ(calls[0].timeout, 60);
  EXPECT_EQ(calls[1].args, (std::vector<std::string>{"a", "", "c|d"}));
  EXPECT_EQ(calls[1].timeout, 12.5);
  EXPECT_EQ(calls[2].macro, "Qiv_Where");
  EXPECT_EQ(calls[2].timeout, 5);
}

// Texts headed OK or ERR pass through, and other text is wrapped as unexpected. Error numbers fall
// into groups: blocked, not running, cancelled, add-in not loaded and timed out; the rest show
// their own message and number. Only errors reach the log, with the macro's name, the message or
// "unknown error", and the number.
TEST_F(Bridge, MapsEveryReplyAndError) {
  workspace->withPowerPoint();
  // An unexpected reply is cut to 200 characters, so here all ten y's and 40 of the x's go.
  const std::string long250 = std::string(240, 'x') + std::string(10, 'y');
  // The cut counts characters, not bytes: 250 two-byte letters must shrink to 200 letters, which
  // are 400 bytes. Cutting at 200 bytes would leave only 100.
  std::string e250;
  for (int i = 0; i < 250; ++i) e250 += "\xC3\xA9";  // é, two bytes each
  std::string e200;
  for (int i = 0; i < 200; ++i) e200 += "\xC3\xA9";
  const std::string notLoaded = "ERR|The Dravo add-in is not loaded in PowerPoint yet, so there was nothing to run "
                                "(PowerPoint error ";
  const std::string quit = "ERR|PowerPoint is not running (or has just quit). Open your presentation in "
                           "PowerPoint, then try again.";
  struct Case {
    Reply reply;
    std::string want;
    std::string logLine;  // empty: nothing logged
  };
  const std::vector<Case> cases = {
      {Reply::text("OK|a||b"), "OK|a||b", ""},
      {Reply::text("OK"), "OK", ""},
      {Reply::text("ERR|Nothing selected."), "ERR|Nothing selected.", ""},
      {Reply::text("done"), "ERR|Unexpected reply: done", ""},
      {Reply::text("OKAY"), "ERR|Unexpected reply: OKAY", ""},
      {Reply::text(long250), "ERR|Unexpected reply: " + long250.substr(0, 200), ""},
      {Reply::text(e250), "ERR|Unexpected reply: " + e200, ""},
      {Reply::text(""), "ERR|PowerPoint did not answer.", ""},
      {Reply::none(), "ERR|PowerPoint did not answer.", ""},
      {[] { auto r = Reply::text("OK|7"); r.errn = 0; return r; }(), "OK|7", ""},
      {Reply::appError(-1743, "Not authorized to send Apple events."),
       "ERR|The system is blocking Velk Dravo from controlling PowerPoint. Allow Velk Dravo to control PowerPoint in "
       "the system's privacy settings, then try again.",
       "Qiv_Geom failed: Not authorized to send Apple events. (-1743)"},
      {Reply::error(-1744, "Consent needed"),
       "ERR|The system is blocking Velk Dravo from controlling PowerPoint. Allow Velk Dravo to control PowerPoint in "
       "the system's privacy settings, then try again.",
       "Qiv_Geom failed: Consent needed (-1744)"},
      {Reply::error(-600, "Application isn't running."), quit, "Qiv_Geom failed: Application isn't running. (-600)"},
      {Reply::error(-609, "Connection is invalid."), quit, "Qiv_Geom failed: Connection is invalid. (-609)"},
      {Reply::error(-903, "x"), quit, "Qiv_Geom failed: x (-903)"},
      {Reply::error(-10661, "x"), quit, "Qiv_Geom failed: x (-10661)"},
      {Reply::error(-128, "User canceled."), "ERR|Cancelled.", "Qiv_Geom failed: User canceled. (-128)"},
      {Reply::error(-1708, "not understood"), notLoaded + "-1708).", "Qiv_Geom failed: not understood (-1708)"},
      {Reply::appError(-18), notLoaded + "-18).", "Qiv_Geom failed: unknown error (-18)"},
      {Reply::appError(-2753, "The MACRO Qiv_Geom cannot be found."), notLoaded + "-2753).",
       "Qiv_Geom failed: The MACRO Qiv_Geom cannot be found. (-2753)"},
      {Reply::appError(-1712, "macro timed out"),
       "ERR|PowerPoint took longer than a minute to answer. If it is showing a message, close it (a VBA alert "
       "can open off-screen - click PowerPoint and press Return), then check the slide before trying again.",
       "Qiv_Geom failed: macro timed out (-1712)"},
      {Reply::appError(-50), "ERR|unknown error (-50)", "Qiv_Geom failed: unknown error (-50)"},
      {Reply::error(-50, "Parameter error."), "ERR|Parameter error. (-50)", "Qiv_Geom failed: Parameter error. (-50)"},
  };
  for (const auto& c : cases) {
    ppt->answer("Qiv_Geom", c.reply);
    // The log grows through the whole table, so only the lines added after this point belong to
    // the current case.
    size_t before = logged().size();
    EXPECT_EQ(offMain([] { return PPT::run(Macros::Geom); }), c.want);
    auto lines = logged();
    std::vector<std::string> fresh(lines.begin() + long(before), lines.end());
    if (c.logLine.empty()) EXPECT_THAT(fresh, IsEmpty()) << c.want;
    else EXPECT_THAT(fresh, ElementsAre(c.logLine));
  }
}

// The answers come after 6 and 59 seconds, against limits of 5 for Where and 60 for Geom, so only
// the first times out.
TEST_F(Bridge, SlowAnswerTimesOutAfterTheCallsOwnTimeOut) {
  workspace->withPowerPoint();
  ppt->answer("Qiv_Where", Reply::text("OK|late").after(secs(6)));
  ppt->answer("Qiv_Geom", Reply::text("OK|in time").after(secs(59)));
  auto start = clock->now();
  std::string reply = offMain([] { return PPT::run(Macros::Where); });
  EXPECT_TRUE(startsWith(reply, "ERR|PowerPoint took longer than a minute to answer.")) << reply;
  // The caller is released at its own limit of 5 seconds, not when the late answer would have come
  // at 6.
  EXPECT_EQ(clock->now() - start, secs(5));
  EXPECT_EQ(offMain([] { return PPT::run(Macros::Geom); }), "OK|in time");
  EXPECT_THAT(logged(), ElementsAre("Qiv_Where failed: AppleEvent timed out. (-1712)"));
}

// The test body itself runs on the main thread, so this call goes without offMain and must be
// refused before any event is sent.
TEST_F(Bridge, RefusesTheMainThread) {
  workspace->withPowerPoint();
  EXPECT_EQ(PPT::run("Qiv_Geom"), "ERR|Internal error: PowerPoint was asked from the main thread.");
  EXPECT_THAT(ppt->calls(), IsEmpty());
  EXPECT_THAT(logged(), ElementsAre("PPT.run(Qiv_Geom) was called on the main thread - refused"));
}

TEST_F(Bridge, RunsInlineOnItsOwnQueue) {
  workspace->withPowerPoint();
  ppt->answer("Qiv_Geom", "OK|g");
  // A macro call made by work already on the PowerPoint queue would deadlock if it queued.
  std::string reply = offMain([] { return PPT::queue().syncResult([] { return PPT::run("Qiv_Geom"); }); });
  EXPECT_EQ(reply, "OK|g");
}

// Four threads call at once, and each call is held open inside the fake until the test lets it go.
// That gives a fixed moment at which to count the calls in progress.
TEST_F(Bridge, SerialisesCallersFromManyThreads) {
  workspace->withPowerPoint();
  Semaphore entered, release;
  ppt->answerWith("Qiv_Slide", [&](const test::FakePowerPoint::Call& call) {
    // The answer repeats the caller's own argument, so a reply handed to the wrong thread would
    // show up in the final comparison.
    return Reply::text("OK|" + call.args->front()).holding([&] {
      entered.signal();
      release.wait();
    });
  });
  constexpr int kCallers = 4;
  // Sized before the threads start: each writes only its own element, so no lock is needed as long
  // as the vector never grows.
  std::vector<std::string> replies(kCallers);
  std::vector<std::thread> callers;
  for (int i = 0; i < kCallers; ++i)
    callers.emplace_back([&, i] { replies[size_t(i)] = PPT::run("Qiv_Slide", {std::to_string(i)}); });
  for (int i = 0; i < kCallers; ++i) {
    entered.wait();
    // One call is held here while the others are waiting or on their way. A count of 2 would mean
    // that calls are not queued one behind another.
    EXPECT_EQ(ppt->inFlight(), 1);
    release.signal();
  }
  for (auto& t : callers) t.join();
  EXPECT_FALSE(ppt->overlapped());
  for (int i = 0; i < kCallers; ++i) EXPECT_EQ(replies[size_t(i)], "OK|" + std::to_string(i));
}

// The limits are strict, so 201 by 151 is just large enough. It wins over the 1200 by 900 window
// because it comes first in the list, not because of its size.
TEST_F(Bridge, WindowBoundsTakesTheFirstNormalLargeWindowOfPowerPoint) {
  workspace->withPowerPoint();
  const int32_t pp = test::FakeWorkspace::kPowerPointPID;
  workspace->setWindows({
      {77, 0, {0, 0, 900, 700}},     // another program
      {pp, 3, {0, 0, 900, 700}},     // a floating layer
      {pp, 0, {0, 0, 200, 700}},     // not wider than 200
      {pp, 0, {0, 0, 900, 150}},     // not taller than 150
      {pp, 0, {10, 20, 201, 151}},
      {pp, 0, {0, 0, 1200, 900}},
  });
  EXPECT_EQ(PPT::windowBounds(), (Rect{10, 20, 201, 151}));
  PPT::activate();
  EXPECT_THAT(workspace->activations(),
              ElementsAre("yield:com.microsoft.Powerpoint", "activate:com.microsoft.Powerpoint"));
}

// Runs AddinCheck::problem off the main thread with PowerPoint open. nullopt means that the add-in
// can be used; otherwise the text is the sentence for the user.
class VersionCheck : public test::CompanionTest {
 protected:
  void SetUp() override {
    CompanionTest::SetUp();
    workspace->withPowerPoint();
  }
  std::optional<std::string> problem() { return offMain([] { return AddinCheck::problem(); }); }
  const std::string mine = AddinCheck::mine();
};

TEST_F(VersionCheck, MatchingVersionPassesOnceAndSetsUpThePanel) {
  ppt->answer("Qiv_Version", "OK|" + mine);
  // "new" says the panel was just set up, which is worth a log line. In the reload test the answer
  // is "exists", and nothing is logged for it.
  ppt->answer("Qiv_Panel", "OK|new");
  EXPECT_EQ(problem(), std::nullopt);
  EXPECT_TRUE(AddinCheck::ok);
  EXPECT_EQ(problem(), std::nullopt);
  EXPECT_THAT(ppt->macros(), ElementsAre("Qiv_Version", "Qiv_Panel")) << "a passed check is not repeated";
  EXPECT_THAT(logged(), ElementsAre("Set up the side panel: Home > Dravo panel shows after PowerPoint restarts."));
  EXPECT_THAT(scripts->runs(), IsEmpty());
}

TEST_F(VersionCheck, DevBuildOfTheAddinAlwaysMatches) {
  ppt->answer("Qiv_Version", "OK|dev");
  // Failing to set up the panel is only logged; the version check still passes.
  ppt->answer("Qiv_Panel", "ERR|No ribbon.");
  EXPECT_EQ(problem(), std::nullopt);
  EXPECT_THAT(logged(), ElementsAre("Could not set up the side panel: No ribbon."));
}

TEST_F(VersionCheck, OtherVersionReloadsWithTheExactScriptsAndPolls) {
  Settings s;
  // The quotes and the backslash must be escaped inside the AppleScript string, or the name would
  // end the string early and break the script.
  s.ADDIN_NAME = R"(My "Dravo" \ add-in)";
  setSettings(s);
  // Successive calls take successive answers: the old version before the reload, the right one
  // after it.
  ppt->answer("Qiv_Version", {Reply::text("OK|0.9"), Reply::text("OK|" + mine)});
  ppt->answer("Qiv_Panel", "OK|exists");
  scripts->loadedAfter(3);
  auto start = clock->now();
  EXPECT_EQ(problem(), std::nullopt);
  EXPECT_TRUE(AddinCheck::ok);

  const std::string name = R"(My \"Dravo\" \\ add-in)";
  const std::string load = "tell application \"Microsoft PowerPoint\"\n"
                           "  with timeout of 30 seconds\n"
                           "    set loaded of add in \"" + name + "\" to false\n"
                           "  end timeout\n"
                           "  with timeout of 120 seconds\n"
                           "    set loaded of add in \"" + name + "\" to true\n"
                           "  end timeout\n"
                           "end tell";
  const std::string poll = "tell application \"Microsoft PowerPoint\" to return loaded of add in \"" + name + "\"";
  EXPECT_THAT(scripts->sources(), ElementsAre(load, poll, poll, poll));
  // The check itself runs off the main thread, so it has to hand each script over to the main one.
  for (const auto& run : scripts->runs()) EXPECT_TRUE(run.onMainThread) << run.source;
  // The third poll finds the add-in loaded, with two pauses between the three polls: 2 * 0.5 = 1
  // second.
  EXPECT_EQ(clock->now() - start, secs(1.0)) << "half a second between polls";
  EXPECT_THAT(ppt->macros(), ElementsAre("Qiv_Version", "Qiv_Version", "Qiv_Panel"));
  EXPECT_THAT(logged(), ElementsAre("Add-in in PowerPoint answered OK|0.9; app is " + mine + " - reloading the add-in",
                                    "Add-in reloaded: OK|" + mine));
}

TEST_F(VersionCheck, AfterAFailedReloadTellsTheUserWhatToDo) {
  // Zero makes the fake never report the add-in as loaded, so polling runs to its limit of 30.
  // There is no pause after the last poll, hence 29 * 0.5 = 14.5 seconds.
  scripts->loadedAfter(0);
  ppt->answer("Qiv_Version", "OK|0.9");
  auto start = clock->now();
  EXPECT_EQ(problem(), "PowerPoint is still using Dravo 0.9, this is " + mine +
                           ". Save your work and restart PowerPoint.");
  EXPECT_EQ(scripts->polls(), 30);
  EXPECT_EQ(clock->now() - start, secs(29 * 0.5));
  // The version is asked again even though the add-in never showed as loaded, and that second
  // answer decides which sentence the user sees.
  EXPECT_EQ(ppt->count("Qiv_Version"), 2u);
  EXPECT_FALSE(AddinCheck::ok);
  EXPECT_EQ(logged().back(), "After reload the add-in answered: OK|0.9");

  // An add-in that is not loaded takes the same path and ends with the restart sentence.
  ppt->answer("Qiv_Version", Reply::appError(-1708));
  EXPECT_EQ(problem(), "PowerPoint could not load the Dravo add-in's code. Save your work, restart PowerPoint, and "
                       "if it still fails tell Nemmo (the details are in ~/Library/Logs/Velk Dravo.log).");
  EXPECT_EQ(ppt->count("Qiv_Version"), 4u);
}

// A reload only helps against a wrong version or missing code. Any other error goes straight to
// the user without its "ERR|" head, and the check asks afresh next time, which makes three version
// calls for three cases.
TEST_F(VersionCheck, OtherFailuresReachTheUserWithoutAReload) {
  struct Case { Reply reply; std::string want; };
  const Case cases[] = {
      {Reply::appError(-1743), "The system is blocking Velk Dravo from controlling PowerPoint. Allow Velk Dravo "
                               "to control PowerPoint in the system's privacy settings, then try again."},
      {Reply::text("ERR|Open a presentation first."), "Open a presentation first."},
      {Reply::text("ERR|"), "PowerPoint did not answer."},
  };
  for (const auto& c : cases) {
    ppt->answer("Qiv_Version", c.reply);
    EXPECT_EQ(problem(), c.want);
  }
  EXPECT_THAT(scripts->runs(), IsEmpty());
  EXPECT_EQ(ppt->count("Qiv_Version"), 3u);
}

// OK without a version field means that the add-in answered but did not say which it is, so it is
// reloaded like an older one. The second answer, dev, then passes.
TEST_F(VersionCheck, BareOkIsAnotherVersionNotAMessage) {
  ppt->answer("Qiv_Version", {Reply::text("OK"), Reply::text("OK|dev")});
  EXPECT_EQ(problem(), std::nullopt);
  EXPECT_EQ(ppt->count("Qiv_Version"), 2u);
  EXPECT_EQ(logged().front(), "Add-in in PowerPoint answered OK; app is " + mine + " - reloading the add-in");
}

TEST_F(VersionCheck, PowerPointClosedIsReportedAsSuch) {
  workspace->setApps({});
  EXPECT_EQ(problem(), "PowerPoint is not running. Open your presentation in PowerPoint, then try again.");
}

// The stored version lives in the user defaults, outside the fixture's fakes, so it is removed
// before each test and again afterwards.
class Accessibility : public test::CompanionTest {
 protected:
  void SetUp() override {
    CompanionTest::SetUp();
    userDefaults().remove("axAskedFor");
  }
  void TearDown() override {
    userDefaults().remove("axAskedFor");
    CompanionTest::TearDown();
  }
};

// askOnce returns true only when it really prompts, and it stores the app version it asked for.
// The same version stays silent afterwards, while a stored "0.1" differs and brings a new prompt.
TEST_F(Accessibility, AsksOncePerVersion) {
  EXPECT_FALSE(AXAccess::trusted());
  EXPECT_TRUE(AXAccess::askOnce());
  EXPECT_EQ(trust->prompts, 1);
  EXPECT_EQ(userDefaults().string("axAskedFor"), AddinCheck::mine());
  EXPECT_FALSE(AXAccess::askOnce());
  EXPECT_EQ(trust->prompts, 1);

  userDefaults().set("axAskedFor", "0.1");
  EXPECT_TRUE(AXAccess::askOnce()) << "a new version asks again";
  EXPECT_EQ(trust->prompts, 2);
}

TEST_F(Accessibility, NeverPromptsWhenAllowedOrTesting) {
  trust->trusted = true;
  EXPECT_TRUE(AXAccess::trusted());
  EXPECT_FALSE(AXAccess::askOnce());
  trust->trusted = false;
  Settings s;
  s.TESTING = true;
  setSettings(s);
  EXPECT_FALSE(AXAccess::askOnce());
  EXPECT_EQ(trust->prompts, 0);
  // Skipping the prompt must not store the version, or the user would never be asked later, when
  // permission is really needed.
  EXPECT_EQ(userDefaults().string("axAskedFor"), std::nullopt);
}

TEST_F(Accessibility, OpensTheSettingsPage) {
  AXAccess::openSettings();
  EXPECT_THAT(urls->urls(),
              ElementsAre("x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility"));
}

}  // namespace
}  // namespace vd::companion
