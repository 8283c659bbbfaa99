/*
 * Checks that a program's identifier settles which edition it is, and that flag, port, page
 * address, panel texts and last-window behaviour follow from that. Settings::make derives the flag
 * and port, setSettings makes them current for the whole process, and edition() then answers from
 * what is current, so the order of those calls matters. The first fixture puts the previous
 * settings back after each test. The parameterised one closes the only document window on the
 * headless host, once per edition.
 */
#include "document/base/Edition.h"
#include "document/base/Settings.h"
#include "document/windows/DocWindows.h"
#include "document/windows/PageURL.h"
#include "platform/ui/HeadlessUI.h"
#include "tests/support/DocumentFixture.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vd::files {
namespace {

class EditionRows : public ::testing::Test {
 protected:
  void TearDown() override { setSettings(saved_); }
  // Read while the fixture is constructed, before a test body can call setSettings, so TearDown
  // restores what was current before the test even when an assertion ends it early.
  Settings saved_ = settings();
};

// Each program as its start-up makes it: the row compiled in, the flag its identifier gives and
// what the rest of the program reads from the row.
TEST_F(EditionRows, EachProgramGetsItsOwn) {
  struct Case {
    bool built;
    bool korvel;
    uint16_t port;
    const char* startPage;
    bool bridge, downloads;
    const char* panel;
    const char* title;
    const char* tooOld;
  };
  // The standard row's PORT, 3912, differs from the port of its start page, 3911; the Korvel row
  // has 3913 for both.
  const Case cases[] = {
      {false, false, 3912, "http://127.0.0.1:3911/start.html?v=1", false, true,
       "Trace Picture: choose a picture (logo, icon, drawing) to turn into shapes", "Trace Picture - ",
       "Arabic words need a translation service, which this system does not have - type it in English."},
      {true, true, 3913, "http://127.0.0.1:3913/web/start.html?korvel=1&v=1", true, false,
       "Image Trace: choose a picture (logo, icon, drawing) to turn into shapes", "Image Trace - ",
       "Arabic words need a translation service, which this system does not have - type it in English."},
  };
  for (const Case& c : cases) {
    const Edition& built = Edition::of(c.built);
    SCOPED_TRACE(built.bundleID);
    Settings s = Settings::make(built.bundleID, "", {}, {}, built.korvelID);
    EXPECT_EQ(s.KORVEL, c.korvel);
    EXPECT_EQ(s.PORT, c.port);
    EXPECT_EQ(s.MAIN_APP, "com.orsolan.velkdravo");
    setSettings(s);
    const Edition& e = edition();
    // Compares addresses: edition() has to hand out the compiled-in row itself, not a copy with
    // equal fields.
    EXPECT_EQ(&e, &built);
    EXPECT_EQ(pageURL(s, "start.html", "", 1), c.startPage);
    EXPECT_EQ(e.bridge, c.bridge);
    EXPECT_EQ(e.modelDownloads, c.downloads);
    // The Korvel program keeps no idle quit and no translation window; it shows its start window.
    EXPECT_EQ(e.idleQuit, !c.korvel);
    EXPECT_EQ(e.translationWindow, !c.korvel);
    EXPECT_EQ(e.startWindow, c.korvel);
    EXPECT_STREQ(e.tracePanelMessage, c.panel);
    EXPECT_STREQ(e.traceTitlePrefix, c.title);
    EXPECT_STREQ(e.translationTooOld, c.tooOld);
  }
}

// Only the identifier, compared with the value of the program's own build, turns the flag on.
TEST_F(EditionRows, OnlyTheIdentifierDecides) {
  struct Case {
    const char* identifier;
    const char* comparedWith;
    bool korvel;
  };
  // The same identifier can go either way: com.orsolan.velkdravo.korvel gives false against the
  // Korvel row's korvelID and true against the standard row's.
  const Case cases[] = {
      {"com.velk.dravo.korvel", Edition::korvel().korvelID, true},
      {"com.orsolan.velkdravo.korvel", Edition::korvel().korvelID, false},
      {"com.orsolan.velkdravo.korvel", Edition::standard().korvelID, true},
      {"com.orsolan.velkdravo.files", Edition::standard().korvelID, false},
      {"com.velk.dravo.korvel", Edition::standard().korvelID, false},
      {"", "", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Settings::make(c.identifier, "", {}, {}, c.comparedWith).KORVEL, c.korvel)
        << c.identifier << " against " << c.comparedWith;
}

// When the last document window closes, the standard edition drops its Dock icon and the Korvel
// edition shows its start window instead.
class LastWindowClosed : public test::DocumentFixture, public ::testing::WithParamInterface<bool> {
 protected:
  LastWindowClosed()
      : DocumentFixture(GetParam() ? Settings::kKorvelBundleID : "com.orsolan.velkdravo.files", "4002") {}
  void SetUp() override {
    DocumentFixture::SetUp();
    std::filesystem::create_directories(home_.path() / "Library/Logs");
  }
  // Constructed after the DocumentFixture base and destroyed before it, so it is ready in SetUp
  // but not yet in the base constructor.
  test::TempHome home_;
};

TEST_P(LastWindowClosed, DockIconOrStartWindow) {
  const bool korvel = GetParam();
  DocWindows& windows = DocWindows::shared();
  windows.makeWindow("doc-last", "/Untitled-1", std::nullopt, false);
  // Starts from the regular policy, so accessory after the close means the icon was dropped and
  // regular means it was kept.
  ui_->setActivationPolicy(platform::ActivationPolicy::regular);
  ui_->webWindows().back()->close();
  // Main-thread work still pending after the close has to run before the outcome is read.
  main_->runPending();

  EXPECT_EQ(ui_->activationPolicy(),
            korvel ? platform::ActivationPolicy::regular : platform::ActivationPolicy::accessory);
  // The headless host keeps closed windows in its list, so the standard edition still counts 1,
  // and the start window brings Korvel to 2.
  ASSERT_EQ(ui_->webWindows().size(), korvel ? 2u : 1u);
  if (korvel) {
    auto start = ui_->webWindows().back();
    EXPECT_FALSE(start->closed);
    // rfind limited to position 0 is a starts-with test, which leaves the value after v= open.
    EXPECT_EQ(start->view.loads.at(0).rfind("http://127.0.0.1:4002/web/start.html?korvel=1&v=", 0), 0u);
    // DocWindows is shared by the whole process, so the start window is closed here and not left
    // open for a later test.
    windows.closeStart();
    main_->runPending();
    EXPECT_TRUE(start->closed);
  }
}

// Bool() yields false and true, which run under the names Standard and Korvel.
INSTANTIATE_TEST_SUITE_P(Editions, LastWindowClosed, ::testing::Bool(),
                         [](const auto& param) { return std::string(param.param ? "Korvel" : "Standard"); });

}  // namespace
}  // namespace vd::files
