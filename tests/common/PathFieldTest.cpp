#include "common/Defaults.h"
#include "common/Json.h"
#include "common/PathField.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

namespace vd {
namespace {

// Paths as the page and the stored files carry them: through JSON text and back, bytes whole.
TEST(PathField, NamesComeBackWholeThroughJsonText) {
  struct Case {
    std::string bytes;
    std::string shown;
    bool carriesBytes;
  };
  const Case cases[] = {
      {"/home/u/bad\xFF\xFE.svg", "/home/u/bad\xEF\xBF\xBD\xEF\xBF\xBD.svg", true},
      {"/home/u/line\nfeed.svg", "/home/u/line\nfeed.svg", false},
      {"/home/u/tab\there.svg", "/home/u/tab\there.svg", false},
      {"/home/u/caf\xC3\xA9.svg", "/home/u/caf\xC3\xA9.svg", false},
      {"", "", false},
  };
  for (const auto& c : cases) {
    Json record = {{"pathB64", "left from before"}};
    putPath(record, "path", c.bytes);
    const Json back = parseJsonObject(dumpJson(record)).value();
    EXPECT_EQ(back["path"], c.shown) << c.bytes;
    EXPECT_EQ(back.contains("pathB64"), c.carriesBytes) << c.bytes;
    EXPECT_EQ(pathIn(back, "path"), c.bytes);
  }

  const std::string bad = "/d/bad\xFF.svg";
  Json record = Json::object();
  putPath(record, "path", bad);
  const std::string coded = record["pathB64"];
  // The bytes alone, as a page may send them back.
  EXPECT_EQ(pathIn({{"pathB64", coded}}, "path"), bad);
  // A record stored before the bytes were kept reads from its text.
  EXPECT_EQ(pathIn({{"path", "/d/old.svg"}}, "path"), "/d/old.svg");
  // Bytes that are not those of the text beside them are stale, and so are bytes that do not decode.
  EXPECT_EQ(pathIn({{"path", "/d/new.svg"}, {"pathB64", coded}}, "path"), "/d/new.svg");
  EXPECT_EQ(pathIn({{"path", "/d/x.svg"}, {"pathB64", "***"}}, "path"), "/d/x.svg");
  EXPECT_EQ(pathIn({{"path", 3}}, "path"), std::nullopt);
  erasePath(record, "path");
  EXPECT_EQ(record, Json::object());
}

TEST(PathField, StoredSettingsKeepTheBytes) {
  test::TempFolder temp;
  Defaults store(temp.path() / "prefs.json");
  ASSERT_TRUE(store.setPath("lastDir", "/home/u/d\xFF"));
  EXPECT_EQ(Defaults(store.file()).path("lastDir"), "/home/u/d\xFF");
  ASSERT_TRUE(store.setPath("lastDir", "/home/u/plain"));
  EXPECT_EQ(store.get("lastDirB64"), std::nullopt);
  EXPECT_EQ(store.path("lastDir"), "/home/u/plain");
  ASSERT_TRUE(store.setPath("lastDir", std::nullopt));
  EXPECT_EQ(store.path("lastDir"), std::nullopt);
}

}  // namespace
}  // namespace vd
