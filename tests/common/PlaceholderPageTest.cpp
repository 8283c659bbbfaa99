// The built-in page for a missing editor page: the document's name, outside input, arrives in
// the page as text only.
#include "common/PlaceholderPage.h"

#include <gtest/gtest.h>

namespace vd {
namespace {

TEST(PlaceholderPage, TheDocumentsNameIsWrittenAsText) {
  const std::pair<std::string, std::string> cases[] = {
      {"Plan.svg", "\u201cPlan.svg\u201d cannot be shown."},
      {"<script>alert(1)</script>", "\u201c&lt;script&gt;alert(1)&lt;/script&gt;\u201d"},
      {"a \"b\" & 'c'", "\u201ca &quot;b&quot; &amp; &#39;c&#39;\u201d"},
      {"x\xff.svg", "\u201cx\uFFFD.svg\u201d"},
      {"", "so this page cannot be shown."},
  };
  for (const auto& [name, shown] : cases) {
    const std::string page = placeholderPage(Placeholder::window, name);
    EXPECT_NE(page.find("The editor's pages are not installed, so "), std::string::npos) << name;
    EXPECT_NE(page.find(shown), std::string::npos) << name << "\n" << page;
    EXPECT_EQ(page.find("<script>"), std::string::npos) << name;
  }
}

}  // namespace
}  // namespace vd
