// A plain HTTP/1.1 client for tests: sends the exact bytes given over a fresh loopback
// connection and reads the answer until the server closes it.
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

// Sends `request` to 127.0.0.1:port; nothing when no connection could be made.
std::optional<HttpResponse> httpExchange(uint16_t port, const std::string& request);

// The bytes of a request with Host 127.0.0.1:port, the extra header lines (each ending in
// CR LF) and a Content-Length when there is a body.
std::string httpRequest(const std::string& method, const std::string& target, uint16_t port,
                        const std::string& extraHeaders = "", const std::string& body = "");

// A loopback port that was free a moment ago.
uint16_t freeLoopbackPort();

}  // namespace vd::test
