// The built-in pages stand in only for the pages the windows and the drawing layer open, and only
// where the web folder has nothing of that name.
#include "companion/server/Server.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vd::companion {
namespace {

namespace fs = std::filesystem;

TEST(Placeholder, StandsInOnlyForMissingWindowPages) {
  test::TempFolder temp;
  const fs::path web = temp.path() / "web";
  temp.write("web/pane.html", "<p>pane</p>");
  fs::create_symlink(temp.path() / "gone.html", web / "doc.html");
  struct Case {
    fs::path web;
    std::string path;
    bool placeholder;
    bool layer = false;
  };
  const Case cases[] = {
      {web, "/pane.html", false},          // the folder's own page wins
      {web, "/doc.html", false},           // a broken link is the page files' to refuse
      {web, "/overlay.html", true, true},
      {web, "/start.html", false},         // no window of the companion opens it
      {web, "/sub/overlay.html", false},
      {temp.path() / "none", "/pane.html", true},
      {temp.path() / "none", "/doc.html", true},
  };
  for (const auto& c : cases) {
    auto reply = Server::placeholder(c.web, c.path);
    ASSERT_EQ(reply.has_value(), c.placeholder) << c.web << " " << c.path;
    if (!reply) continue;
    EXPECT_EQ(reply->code, 200) << c.path;
    EXPECT_EQ(reply->type, "text/html; charset=utf-8") << c.path;
    EXPECT_NE(reply->body.find("The editor's pages are not installed"), std::string::npos) << c.path;
    EXPECT_EQ(reply->body.find("messageHandlers.dravo") != std::string::npos, c.layer) << c.path;
  }
}

}  // namespace
}  // namespace vd::companion
