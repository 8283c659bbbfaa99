// The built-in pages under /web/: for the editor pages the windows open, only where the web
// folder lacks them, naming the open document the address's id gives.
#include "common/MainQueue.h"
#include "document/base/Settings.h"
#include "document/server/WebPlaceholder.h"
#include "document/windows/DocWindows.h"
#include "tests/support/DocumentFixture.h"
#include "tests/support/HttpText.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

namespace vd::files {
namespace {

namespace fs = std::filesystem;

class WebPlaceholderTest : public test::WindowsFixture {
 protected:
  // The standard edition: closing its last window leaves no start window behind for other tests.
  WebPlaceholderTest() : WindowsFixture("com.orsolan.velkdravo.files", "4002") {}
  // The id of a new drawing of that name.
  std::string newDrawing(const std::string& name) {
    DocWindows::shared().newDoc(100, 100, name);
    main_->runPending();
    for (const auto& d : DocWindows::shared().testDocs())
      if (d["name"] == name) return d["id"].get<std::string>();
    return {};
  }

  test::TempFolder temp_;
};

TEST_F(WebPlaceholderTest, StandsInForMissingWindowPagesNamingTheDocument) {
  const std::string id = newDrawing("<b>Plan</b> & \"more\"");
  ASSERT_FALSE(id.empty());
  const fs::path web = temp_.path() / "web";
  temp_.write("web/doc.html", "<p>the editor</p>");
  struct Case {
    std::optional<fs::path> folder;
    std::string path;
    std::string id;
    std::string shows;  // empty: no placeholder
  };
  const Case cases[] = {
      {std::nullopt, "/web/doc.html", id, "\u201c&lt;b&gt;Plan&lt;/b&gt; &amp; &quot;more&quot;\u201d"},
      {std::nullopt, "/web/doc.html", "no-such-id", "so this page cannot be shown."},
      {std::nullopt, "/web/start.html", id, "so this page cannot be shown."},
      {web, "/web/start.html", "", "so this page cannot be shown."},
      {web, "/web/doc.html", id, ""},  // the folder's own page wins
      {std::nullopt, "/web/other.html", "", ""},
  };
  for (const auto& c : cases) {
    const std::string what = c.path + " " + (c.folder ? "with" : "without") + " a folder";
    auto answer = WebPlaceholder::answer(c.folder, c.path, {{"id", c.id}, {"korvel", "1"}});
    ASSERT_EQ(answer.has_value(), !c.shows.empty()) << what;
    if (!answer) continue;
    auto reply = test::parseResponse(*answer);
    ASSERT_TRUE(reply) << what;
    EXPECT_EQ(reply->status, 200) << what;
    EXPECT_EQ(reply->headers["content-type"], "text/html; charset=utf-8") << what;
    EXPECT_NE(reply->body.find(c.shows), std::string::npos) << what << "\n" << reply->body;
    EXPECT_EQ(reply->body.find("<b>"), std::string::npos) << what;
  }
}

}  // namespace
}  // namespace vd::files
