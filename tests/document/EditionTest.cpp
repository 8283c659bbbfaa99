#include "document/Edition.h"
#include "document/PageURL.h"
#include "document/Settings.h"

#include <gtest/gtest.h>

namespace vd::files {
namespace {

class EditionRows : public ::testing::Test {
 protected:
  void TearDown() override { setSettings(saved_); }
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
  const Case cases[] = {
      {false, false, 3912, "http://127.0.0.1:3911/start.html?v=1", false, true,
       "Trace Picture: choose a picture (logo, icon, drawing) to turn into shapes", "Trace Picture - ",
       "Arabic words need macOS 15 or later - type it in English."},
      {true, true, 3913, "http://127.0.0.1:3913/web/start.html?korvel=1&v=1", true, false,
       "Image Trace: choose a picture (logo, icon, drawing) to turn into shapes", "Image Trace - ",
       "Arabic words need macOS 26 or later - type it in English."},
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

}  // namespace
}  // namespace vd::files
