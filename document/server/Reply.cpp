#include "common/Numbers.h"
#include "document/base/Settings.h"
#include "document/server/Server.h"

namespace vd::files {

namespace {

// The head of a JSON answer whose body has `length` bytes.
std::string head(int status, size_t length, const std::optional<std::string>& origin) {
  const char* reason = "Forbidden";
  switch (status) {
    case 200: reason = "OK"; break;
    case 204: reason = "No Content"; break;
    case 400: reason = "Bad Request"; break;
    case 413: reason = "Payload Too Large"; break;
    case 414: reason = "URI Too Long"; break;
    case 431: reason = "Request Header Fields Too Large"; break;
    default: break;
  }
  std::string out = "HTTP/1.1 " + formatInt(status) + " " + reason + "\r\n";
  out += "Content-Type: application/json\r\nContent-Length: " + formatInt(int64_t(length)) +
         "\r\nCache-Control: no-store\r\n";
  if (origin && settings().ORIGINS.count(*origin)) {
    out += "Access-Control-Allow-Origin: " + *origin +
           "\r\nAccess-Control-Allow-Methods: GET, POST, OPTIONS\r\n"
           "Access-Control-Allow-Headers: Content-Type\r\nVary: Origin\r\n";
  }
  out += "Connection: close\r\n\r\n";
  return out;
}

}  // namespace

std::string Server::reply(int status, const Json& body, const std::optional<std::string>& origin) {
  if (status == 204) return head(status, 0, origin);
  // The answer is written once, into room made for all of it: a document's pages of SVG are
  // neither copied nor moved as the text grows.
  const size_t length = jsonTextSize(body);
  std::string out = head(status, length, origin);
  out.reserve(out.size() + length);
  appendJson(out, body);
  return out;
}

std::string Server::replyText(int status, std::string_view text, const std::optional<std::string>& origin) {
  std::string out = head(status, text.size(), origin);
  out += text;
  return out;
}

}  // namespace vd::files
