#include "common/Numbers.h"
#include "document/app/Settings.h"
#include "document/server/Server.h"

namespace vd::files {

std::string Server::reply(int status, const Json& body, const std::optional<std::string>& origin) {
  std::string text = status == 204 ? std::string() : dumpJson(body);
  const char* reason = status == 200 ? "OK" : status == 204 ? "No Content" : "Forbidden";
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
