#include "common/Numbers.h"
#include "document/base/Settings.h"
#include "document/server/Server.h"

namespace vd::files {

std::string Server::reply(int status, const Json& body, const std::optional<std::string>& origin) {
  return replyText(status, status == 204 ? std::string() : dumpJson(body), origin);
}

std::string Server::replyText(int status, std::string_view text, const std::optional<std::string>& origin) {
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
  out += "Content-Type: application/json\r\nContent-Length: " + formatInt(int64_t(text.size())) +
         "\r\nCache-Control: no-store\r\n";
  if (origin && settings().ORIGINS.count(*origin)) {
    out += "Access-Control-Allow-Origin: " + *origin +
           "\r\nAccess-Control-Allow-Methods: GET, POST, OPTIONS\r\n"
           "Access-Control-Allow-Headers: Content-Type\r\nVary: Origin\r\n";
  }
  out += "Connection: close\r\n\r\n";
  out += text;
  return out;
}

}  // namespace vd::files
