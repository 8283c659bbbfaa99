// A small HTTP/1.1 server on 127.0.0.1 for download tests: each path answers as its case says
// (a status, a body, ranges, a redirect, a stall or a cut connection), and every request it took
// is recorded. One request per connection; it serves only the loopback address and ends every
// connection when it goes away.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vd::test {

// The SHA-256 of the bytes in lower-case hex, as a model catalogue lists a file's digest.
std::string sha256Hex(const std::string& bytes);

struct HttpCase {
  int status = 200;
  std::string body;
  std::string etag;              // sent as ETag; an If-Range that differs gets the whole body
  bool ranges = false;           // answer "Range: bytes=N-" with 206
  bool partialAlways = false;    // answer 206 for the whole body even without a Range
  bool chunked = false;          // no Content-Length: the body goes in chunks
  std::string location;          // a redirect to there (the status should be 3xx)
  int64_t cutAfter = -1;         // close the connection after this many body bytes
  int64_t stallAfter = -1;       // after this many body bytes send nothing until released
};

struct HttpSeen {
  std::string path;
  std::string range;    // the Range header, "" when none
  std::string ifRange;  // the If-Range header, "" when none
};

class HttpTestServer {
 public:
  HttpTestServer();
  ~HttpTestServer();
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;

  uint16_t port() const { return port_; }
  std::string url(const std::string& path) const;
  void serve(const std::string& path, HttpCase answer);
  std::vector<HttpSeen> seen() const;
  // Waits (at most 20 s) until a connection has stopped at its stall point; false otherwise.
  bool waitStalled();
  // Lets stalled connections end (closing them).
  void release();

 private:
  void accept();
  void answer(int fd);

  int listener_ = -1;
  uint16_t port_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::map<std::string, HttpCase> cases_;
  std::vector<HttpSeen> seen_;
  bool stalled_ = false;
  bool released_ = false;
  bool stopping_ = false;
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

}  // namespace vd::test
