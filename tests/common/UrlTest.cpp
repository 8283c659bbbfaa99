#include "common/Url.h"

#include <gtest/gtest.h>

namespace vd {
namespace {

TEST(Url, PartsOfLinks) {
  auto url = parseUrl("qivdra://Draw:99/p/q?g=1,2&tool=pen#top");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme, "qivdra");
  EXPECT_EQ(url->host, "Draw");
  EXPECT_EQ(url->port, "99");
  EXPECT_EQ(url->path, "/p/q");
  EXPECT_EQ(url->query, "g=1,2&tool=pen");
  EXPECT_EQ(url->fragment, "top");

  auto bare = parseUrl("qivdra:open");
  ASSERT_TRUE(bare);
  EXPECT_FALSE(bare->host);
  EXPECT_EQ(bare->path, "open");
  EXPECT_TRUE(parseUrl("") && !parseUrl("")->host);
  EXPECT_EQ(parseUrl("x://user@h%41st")->host, "hAst");
  EXPECT_EQ(parseUrl("x://[::1]:80")->host, "[::1]");
}

TEST(Url, RefusesWhatIsNotUrlText) {
  for (const char* text : {"qivdra://draw?g=a b", "qivdra://draw\n", "1abc://draw", "qivdra://draw:8x",
                           "qivdra://dr%zzaw", "qivdra://draw?g=\xC3\xA9", ":nothing", "a b"})
    EXPECT_FALSE(parseUrl(text)) << text;
  // Characters outside RFC 3986's sets but harmless in a link are taken as written.
  EXPECT_TRUE(parseUrl("qivdra://draw?g=1|2|3&x=%zz"));
}

TEST(Url, PercentDecodingAndQueryItems) {
  EXPECT_EQ(percentDecode("a%20b+c%2Fd"), "a b+c/d");
  EXPECT_EQ(percentDecode("%C3%A9"), "\xC3\xA9");
  EXPECT_FALSE(percentDecode("%"));
  EXPECT_FALSE(percentDecode("%4"));
  EXPECT_FALSE(percentDecode("%C3")) << "not UTF-8 once decoded";
  using Items = std::vector<std::pair<std::string, std::optional<std::string>>>;
  EXPECT_EQ(queryItems("g=1%2C2&flag&tool=&x=%zz&g=2"),
            (Items{{"g", "1,2"}, {"flag", std::nullopt}, {"tool", ""}, {"x", "%zz"}, {"g", "2"}}));
  EXPECT_EQ(queryItems("a=b=c"), (Items{{"a", "b=c"}}));
}

}  // namespace
}  // namespace vd
