// HTTP as text for tests: writing a request and reading an answer apart. The bytes travel
// through LoopbackClient.
#pragma once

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

}  // namespace vd::test
