// One HTTP/1.1 request to the companion's server, and its framing.
//
// Request::parse frames the bytes a connection has received so far. It is pure (the same bytes
// always give the same result) and reads the bytes in place, so the server can call it again
// from the first byte after every receive without copying what it has buffered.
#pragma once

#include "companion/server/Limits.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace vd::companion {

struct Request {
  std::string method;                          // upper case
  std::string path;                            // percent-decoded (undecoded when that fails)
  std::map<std::string, std::string> query;    // first occurrence of a name wins
  std::map<std::string, std::string> headers;  // lower-case names; the last line of a name wins
  std::string body;                            // exactly Content-Length bytes

  static constexpr size_t maxHead = limits::kMaxHead;
  static constexpr uint64_t maxBody = limits::kMaxBody;

  // The value of a header (name in lower case), "" when absent.
  std::string header(const std::string& name) const;
  bool hasHeader(const std::string& name) const { return headers.count(name) != 0; }

  struct Parse;
  static Parse parse(std::string_view bytes);
};

struct Request::Parse {
  enum class Kind { partial, ready, bad };

  Kind kind = Kind::partial;
  bool expectContinue = false;  // partial: the client waits for "100 Continue"
  Request request;              // ready
  int status = 0;               // bad: the status the request is refused with
  size_t needed = 0;            // partial: no result can change before this many bytes are there

  static Parse partial(bool expectContinue, size_t needed = 0) { return {Kind::partial, expectContinue, {}, 0, needed}; }
  static Parse ready(Request r) { return {Kind::ready, false, std::move(r), 0, 0}; }
  static Parse bad(int status) { return {Kind::bad, false, {}, status, 0}; }
};

}  // namespace vd::companion
