// HTTP as text for tests: writing a request and reading an answer apart. The bytes travel
// through LoopbackClient.
#pragma once

#include "common/LoopbackServer.h"
#include "common/OpenFile.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace vd::test {

struct HttpResponse {
  int status = 0;
  std::map<std::string, std::string> headers;  // names lower-cased
  std::string body;
  std::string raw;
};

// Splits a complete answer into status, headers and body; nothing when it has no head.
std::optional<HttpResponse> parseResponse(const std::string& raw);

// The bytes of a request with Host 127.0.0.1:port, the extra header lines (each ending in
// CR LF) and a Content-Length when there is a body.
std::string httpRequest(const std::string& method, const std::string& target, uint16_t port,
                        const std::string& extraHeaders = "", const std::string& body = "");

// The whole content of an open file (tests use small ones).
std::string fileText(const OpenFile& file);
// The bytes an answer puts on the wire: head, body, then its file's content.
std::string wireText(const WireAnswer& answer);

}  // namespace vd::test
