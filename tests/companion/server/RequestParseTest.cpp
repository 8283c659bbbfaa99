/*
 * Feeds raw bytes to the request parser and checks whether it waits for more, rejects them with a
 * status or returns a framed request. The parser gets the buffer from its start on each call, so
 * tests can hand it a prefix of any length. Limits on the head and the body are judged before the
 * body has arrived. For framed requests the tests then look at the decoded method, headers, path
 * and query.
 */
#include "companion/server/Request.h"

#include <gtest/gtest.h>

namespace vd::companion {
namespace {

using Kind = Request::Parse::Kind;

std::string get(const std::string& target, const std::string& headers = "") {
  return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:3911\r\n" + headers + "\r\n";
}

// A failed expectation does not stop the test, so callers go on with whatever request the parser
// returned. The message is cut to 200 bytes because one caller passes more than 64 MiB.
Request framed(const std::string& bytes) {
  Request::Parse p = Request::parse(bytes);
  EXPECT_EQ(p.kind, Kind::ready) << bytes.substr(0, 200);
  return p.request;
}

TEST(RequestParse, FramingOutcomes) {
  const std::string bigHeader = "X-Big: " + std::string(70000, 'a') + "\r\n";
  const std::string post = "POST /api/x HTTP/1.1\r\n";
  const std::string insert = "POST /api/insert HTTP/1.1\r\n";
  struct Case {
    const char* name;
    std::string bytes;
    Kind kind;
    int status = 0;
    bool expectContinue = false;
  };
  // The sizes sit on the limits. The 16 bytes of "GET / HTTP/1.1\r\n" plus filler make 65536,
  // which may still go on, and the longest request line is 4 + 1 + 8178 + 9 = 8192 bytes. A body
  // may have 67108864 bytes for /api/insert and 1048576 for /api/x; one more is 413, told from the
  // length alone. A negative length is 400 even when too large for any number.
  const Case cases[] = {
      {"nothing yet", "", Kind::partial},
      {"head not ended", "GET / HTTP/1.1\r\nHost: x\r\n", Kind::partial},
      {"65536 bytes of header lines may still end", "GET / HTTP/1.1\r\n" + std::string(65536 - 16, 'a'), Kind::partial},
      {"70000 bytes without an end", std::string(70000, 'a'), Kind::bad, 431},
      {"request line too long, before the head ends", "GET /" + std::string(8200, 'q'), Kind::bad, 414},
      {"query too long", get("/api/ping?" + std::string(8200, 'q')), Kind::bad, 414},
      {"longest request line", get("/" + std::string(8192 - 14, 'p')), Kind::ready},
      {"complete head of 70000 bytes", get("/", bigHeader), Kind::bad, 400},
      {"request line of one word", "GET\r\nHost: x\r\n\r\n", Kind::bad, 400},
      {"empty request line", "\r\nHost: x\r\n\r\n", Kind::bad, 400},
      {"chunked", post + "Transfer-Encoding: chunked\r\n\r\n", Kind::bad, 411},
      {"any transfer coding", post + "transfer-encoding: identity\r\nContent-Length: 0\r\n\r\n", Kind::bad, 411},
      {"length not a number", post + "Content-Length: abc\r\n\r\n", Kind::bad, 400},
      {"negative length", post + "Content-Length: -1\r\n\r\n", Kind::bad, 400},
      {"empty length", post + "Content-Length:\r\n\r\n", Kind::bad, 400},
      {"length with a fraction", post + "Content-Length: 1.0\r\n\r\n", Kind::bad, 400},
      {"length just above the limit", insert + "Content-Length: 67108865\r\n\r\n", Kind::bad, 413},
      {"length too large for any number", insert + "Content-Length: 99999999999999999999999\r\n\r\n", Kind::bad, 413},
      {"signed length too large", insert + "Content-Length: +99999999999999999999999\r\n\r\n", Kind::bad, 413},
      {"negative length too large", insert + "Content-Length: -99999999999999999999999\r\n\r\n", Kind::bad, 400},
      {"largest length, body still coming", insert + "Content-Length: 67108864\r\n\r\nabc", Kind::partial},
      {"small route, body past its limit", post + "Content-Length: 1048577\r\n\r\n", Kind::bad, 413},
      {"small route, largest body still coming", post + "Content-Length: 1048576\r\n\r\n", Kind::partial},
      {"body incomplete", post + "Content-Length: 5\r\n\r\nabc", Kind::partial},
      {"client waits for continue", post + "Expect: 100-Continue\r\nContent-Length: 5\r\n\r\n", Kind::partial, 0, true},
      {"other expectation", post + "Expect: 200-ok\r\nContent-Length: 5\r\n\r\n", Kind::partial},
      {"continue asked, body complete", post + "Expect: 100-continue\r\nContent-Length: 2\r\n\r\nab", Kind::ready},
      {"no length means no body", get("/pane.html") + "trailing", Kind::ready},
  };
  for (const auto& c : cases) {
    Request::Parse p = Request::parse(c.bytes);
    EXPECT_EQ(p.kind, c.kind) << c.name;
    EXPECT_EQ(p.status, c.status) << c.name;
    EXPECT_EQ(p.expectContinue, c.expectContinue) << c.name;
  }
}

TEST(RequestParse, EveryShorterPrefixWaitsForMore) {
  const std::string bytes = "POST /api/insert?x=1 HTTP/1.1\r\nContent-Length: 11\r\nHost: h\r\n\r\nhello world";
  // Cuts inside the request line, a header, the blank line and the body must all be partial; none
  // may pass for a finished or a bad request.
  for (size_t n = 0; n < bytes.size(); ++n)
    EXPECT_EQ(Request::parse(std::string_view(bytes).substr(0, n)).kind, Kind::partial) << n;
  // The body ends after the 11 bytes of Content-Length, so the request that follows is not drawn
  // into it.
  Request r = framed(bytes + "GET / HTTP/1.1\r\n\r\n");
  EXPECT_EQ(r.body, "hello world");
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.path, "/api/insert");
}

TEST(RequestParse, LargestBodyIsFramedWhole) {
  std::string bytes = "POST /api/insert HTTP/1.1\r\nContent-Length: 67108864\r\n\r\n";
  bytes.append(size_t(67108864), 'b');
  // The view lets the parser see one byte less without copying 64 MiB.
  EXPECT_EQ(Request::parse(std::string_view(bytes).substr(0, bytes.size() - 1)).kind, Kind::partial);
  bytes += "extra";
  Request r = framed(bytes);
  EXPECT_EQ(r.body.size(), 67108864u);
  EXPECT_EQ(r.body.back(), 'b');
}

TEST(RequestParse, HeadersAndRequestLine) {
  // The method is put in upper case and extra spaces are skipped. Header names match regardless of
  // case and surrounding blanks, a value starts after the first colon, and the line without a
  // colon is dropped. That leaves four names: host, x-empty, x-colon and x-latin.
  Request r = framed(
      "get   /pane.html  HTTP/1.1  \r\n"
      "Host: first\r\n"
      "  HOST\t:\t 127.0.0.1:3911 \t\r\n"
      "no colon here\r\n"
      "X-Empty:\r\n"
      "X-Colon: a:b\r\n"
      "X-Latin: caf\xE9\r\n\r\n");
  EXPECT_EQ(r.method, "GET");
  EXPECT_EQ(r.path, "/pane.html");
  EXPECT_EQ(r.header("host"), "127.0.0.1:3911");  // the last line of a name wins
  EXPECT_TRUE(r.hasHeader("x-empty"));
  EXPECT_EQ(r.header("x-colon"), "a:b");
  EXPECT_EQ(r.header("x-latin"), "caf\xC3\xA9");  // not UTF-8: read as ISO Latin 1
  EXPECT_EQ(r.headers.size(), 4u);
  EXPECT_TRUE(r.body.empty());
  EXPECT_TRUE(r.query.empty());
}

TEST(RequestParse, PathAndQuery) {
  using Query = std::map<std::string, std::string>;
  struct Case {
    std::string target;
    std::string path;
    Query query;
  };
  // A plus means a space in the query but stays a plus in the path. The target splits at its first
  // question mark and a pair at its first equals sign, so k=a=b gives a=b. In %zz+1 the broken
  // escape stays while the plus still turns into a space.
  const Case cases[] = {
      {"/a%20b/c+d.html", "/a b/c+d.html", {}},
      {"/bad%zz", "/bad%zz", {}},                 // a broken escape keeps the text as sent
      {"/bad%", "/bad%", {}},
      {"/not-utf8%FF", "/not-utf8%FF", {}},
      {"/p?x=1&x=2", "/p", {{"x", "1"}}},         // the first occurrence wins
      {"/p?a=b+c%21", "/p", {{"a", "b c!"}}},
      {"/p?flag&&=v&k=a=b", "/p", {{"flag", ""}, {"", "v"}, {"k", "a=b"}}},
      {"/p?n%41me=%zz+1", "/p", {{"nAme", "%zz 1"}}},
      {"/p?", "/p", {}},
      {"/p?q=1?2", "/p", {{"q", "1?2"}}},
      {"?a=1", "", {{"a", "1"}}},
  };
  for (const auto& c : cases) {
    Request r = framed(get(c.target));
    EXPECT_EQ(r.path, c.path) << c.target;
    EXPECT_EQ(r.query, c.query) << c.target;
  }
}

}  // namespace
}  // namespace vd::companion
