/*
 * Drives the font routes of the document server without a socket: each request is written out as
 * HTTP text, framed, answered in-process and parsed back. Route answers are then compared with
 * direct calls to Fonts, so these tests check routing, headers, decoding and limits rather than
 * glyph data itself. Most requests run inside the test process; the largest bodies run in a forked
 * child so their peak memory can be measured alone.
 */
#include "common/MainQueue.h"
#include "document/base/Settings.h"
#include "document/server/Limits.h"
#include "document/server/Server.h"
#include "document/services/fonts/Fonts.h"
#include "platform/ui/HeadlessUI.h"
#include "tests/support/DocumentFixture.h"
#include "tests/support/HttpText.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vd::files {
namespace {

class FontRoutes : public test::DocumentFixture {
 protected:
  FontRoutes() : DocumentFixture("test.fonts", "4000") {}
  // Content-Length is computed from the body, so callers must not pass their own. Text in
  // `headers` is spliced in verbatim before it, which means every header given has to end in its
  // own CRLF.
  static std::string raw(const std::string& method, const std::string& target, const std::string& body = "",
                         const std::string& headers = "") {
    auto request = Server::Request::frame(method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1:4000\r\n" + headers +
                                          "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    return test::wireText(Server::answer(*request));
  }
  static test::HttpResponse ask(const std::string& method, const std::string& target, const std::string& body = "",
                                const std::string& headers = "") {
    // Both this and `askJson` dereference the parse result unchecked, so use `askJson` only for
    // routes that answer with JSON.
    return *test::parseResponse(raw(method, target, body, headers));
  }
  static Json askJson(const std::string& method, const std::string& target, const std::string& body = "") {
    return *parseJson(ask(method, target, body).body);
  }
};

TEST_F(FontRoutes, FontFiles) {
  // An empty `origin` means no Origin header is sent. In the last row the first decoding turns
  // %252D into %2D and the second turns that into a hyphen, giving Amiri-Regular.
  struct Case { std::string target, type, origin; bool cors; } cases[] = {
      {"/font/DejaVuSans", "font/ttf", "", false},
      {"/font/Cantarell-Regular", "font/otf", "http://localhost:3911", true},
      {"/font/Amiri%252DRegular", "font/ttf", "", false},  // decoded twice
  };
  for (const auto& c : cases) {
    auto r = ask("GET", c.target, "", c.origin.empty() ? "" : "Origin: " + c.origin + "\r\n");
    EXPECT_EQ(r.status, 200) << c.target;
    EXPECT_EQ(r.headers["content-type"], c.type) << c.target;
    EXPECT_EQ(r.headers["cache-control"], "max-age=3600");
    EXPECT_EQ(r.headers["content-length"], std::to_string(r.body.size()));
    // The CORS header and Vary appear together, and only when the request named an accepted
    // origin.
    EXPECT_EQ(r.headers.count("access-control-allow-origin"), c.cors ? 1u : 0u) << c.target;
    EXPECT_EQ(r.headers.count("vary"), c.cors ? 1u : 0u) << c.target;
  }
  EXPECT_EQ(ask("GET", "/font/DejaVuSans").body, Fonts::data("DejaVuSans"));

  // Names that are not exactly an installed face's PostScript name: case folded, blanks,
  // fontconfig pattern syntax, paths, NUL, undecodable escapes.
  const char* missing[] = {
      "/font/dejavusans",       "/font/DEJAVUSANS",          "/font/DejaVu%20Sans",
      "/font/DejaVuSans:weight=200", "/font/DejaVuSans%253Abold", "/font/DejaVuSans,Bold",
      "/font/DejaVuSans%2500",  "/font/DejaVuSans%00",       "/font/..%2F..%2F..%2Fetc%2Fpasswd",
      "/font/%252Fusr%252Fshare%252Ffonts%252Ftruetype%252Fdejavu%252FDejaVuSans.ttf",
      "/font/",                 "/font/%2525ZZ",             "/font/Deja*",
  };
  // The double decoding matters for these too: %2500 becomes %00 and then a NUL, and %253Abold
  // becomes :bold. All must miss with the same plain text answer.
  for (const char* target : missing) {
    auto r = ask("GET", target);
    EXPECT_EQ(r.status, 404) << target;
    EXPECT_EQ(r.headers["content-type"], "text/plain") << target;
    EXPECT_EQ(r.body, "no such font") << target;
  }
  // A foreign origin is refused even though the face exists, so the status is 403 and not 404.
  EXPECT_EQ(ask("GET", "/font/DejaVuSans", "", "Origin: http://evil.example\r\n").status, 403);
  EXPECT_EQ(askJson("POST", "/font/DejaVuSans")["msg"], "unknown request /font/DejaVuSans");
}

TEST_F(FontRoutes, ListShapeAndOutline) {
  Json fonts = askJson("GET", "/fonts");
  EXPECT_EQ(fonts["ok"], true);
  EXPECT_EQ(fonts["families"], Fonts::list());

  EXPECT_EQ(ask("POST", "/shape", R"({"s":"Hi","ps":"DejaVuSans","size":20})").body,
            Fonts::shape({{"s", "Hi"}, {"ps", "DejaVuSans"}, {"size", 20}}, false));
  // A body that is not JSON still gets an ok answer rather than an error.
  EXPECT_EQ(askJson("POST", "/shape", "not json")["ok"], true);

  std::string item = R"({"s":"Hi","ps":"DejaVuSans"})";
  Json outlined = askJson("POST", "/outline", R"({"items":[)" + item + R"(,{}]})");
  ASSERT_EQ(outlined["items"].size(), 2u);
  EXPECT_EQ(outlined["items"][0], Fonts::outline(*parseJson(item)));
  // An item without text yields an empty string instead of being dropped, so answers stay aligned
  // with the items by index.
  EXPECT_EQ(outlined["items"][1], "");
  struct Case { std::string body; } empty[] = {{R"({"items":[{},1]})"}, {R"({"items":{}})"}, {"{}"}, {"[]"}};
  // One member that is not an object empties the whole list: [{},1] gives no items at all, not
  // one. A wrong type for "items", or for the body itself, gives the same empty list.
  for (const auto& c : empty) EXPECT_EQ(askJson("POST", "/outline", c.body), Json({{"ok", true}, {"items", Json::array()}})) << c.body;
}

// Numbers that are not finite count as missing; the size is kept within bounds.
TEST_F(FontRoutes, OddNumbers) {
  const double inf = std::numeric_limits<double>::infinity();
  Json hi = {{"s", "Hi"}, {"ps", "DejaVuSans"}};
  const std::string plain = Fonts::shape(hi, false);
  // Strings and null count as missing too, not just infinities and NaN: a size of "20" is not read
  // as 20.
  std::pair<std::string, Json> odd[] = {{"size", inf}, {"size", -inf}, {"size", NAN}, {"size", "20"},
                                        {"track", inf}, {"weight", -inf}, {"track", nullptr}};
  for (const auto& [key, value] : odd) {
    Json request = hi;
    request[key] = value;
    EXPECT_EQ(Fonts::shape(request, false), plain) << key << " " << value;
  }
  Json item = {{"s", "Hi"}, {"size", inf}, {"hs", NAN}, {"lead", -inf}, {"w0", inf}};
  EXPECT_EQ(Fonts::outline(item), Fonts::outline({{"s", "Hi"}}));

  Json huge = askJson("POST", "/shape", R"({"s":"Hi","ps":"DejaVuSans","size":1e300,"track":1e300})");
  // The ascender grows linearly with size and `plain` was shaped at the default of 12, so clamping
  // 1e300 to kMaxSize multiplies it by kMaxSize / 12.
  EXPECT_DOUBLE_EQ(huge["asc"].get<double>(), (*parseJson(plain))["asc"].get<double>() * Fonts::kMaxSize / 12);
  EXPECT_TRUE(huge["w"].is_number());
  // A negative size is clamped to zero, which makes the width exactly 0.
  EXPECT_EQ(askJson("POST", "/shape", R"({"s":"Hi","ps":"DejaVuSans","size":-5})")["w"], 0.0);
}

// A body at the size the server accepts, full of text, is answered with a bounded output and
// bounded memory (measured in a child process).
TEST_F(FontRoutes, HugeBodiesStayBounded) {
  // Eight lines of text fill the largest body these routes take.
  std::string line(limits::kMaxSmallBody / 9, 'W');
  std::string outlineBody = R"({"items":[)";
  // Four items of two lines each use 8/9 of the limit for text and leave the last ninth for the
  // JSON around it.
  for (int i = 0; i < 4; ++i) outlineBody += std::string(i ? "," : "") + R"({"ps":"DejaVuSans","lines":[")" + line + R"(",")" + line + R"("]})";
  outlineBody += "]}";
  // The JSON wrapper takes 26 bytes, so holding back 100 keeps the body under the limit.
  std::string shapeBody = R"({"ps":"DejaVuSans","s":")" + std::string(limits::kMaxSmallBody - 100, 'W') + R"("})";
  struct Case { std::string route, body; } cases[] = {{"/outline", outlineBody}, {"/shape", shapeBody}};
  for (const auto& c : cases) {
    pid_t child = fork();
    if (child == 0) {
      std::string answer = raw("POST", c.route, c.body);
      // The child reports through its exit code alone: 0 for an ok answer below 64 MiB. `_exit`
      // skips the atexit handlers and stream flushing that belong to the parent's test run.
      _exit(answer.size() < (size_t(64) << 20) && answer.find("\"ok\":true") != std::string::npos ? 0 : 1);
    }
    int status = 0;
    rusage usage{};
    // `wait4` returns the resource usage of this one child, so the peak of an earlier case cannot
    // leak into the next.
    ASSERT_EQ(wait4(child, &status, 0, &usage), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.route;
    EXPECT_LT(usage.ru_maxrss, 1'000'000) << c.route << " peak in KiB";
  }
}

}  // namespace
}  // namespace vd::files
