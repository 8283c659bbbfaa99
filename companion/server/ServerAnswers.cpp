/*
 * Builds the server's JSON answers and the header block sent before a body. ok() goes through
 * json(), and head() later derives the length from the finished Reply, so the body or file must be
 * settled before it is called.
 */
#include "common/Numbers.h"
#include "companion/server/Server.h"

namespace vd::companion {

Server::Reply Server::json(int code, const Json& object) {
  static constexpr std::string_view kUnwritable =
      R"({"ok":false,"msg":"Internal error: the answer could not be written."})";
  // A non-object gets the fixed text, but the caller's status code is kept.
  std::string body = object.is_object() ? dumpJson(object) : std::string(kUnwritable);
  return {code, "application/json; charset=utf-8", std::move(body)};
}

Server::Reply Server::ok(Json object) {
  // Anything but an object is dropped, so the answer becomes just {"ok":true}.
  if (!object.is_object()) object = Json::object();
  object["ok"] = true;
  return json(200, object);
}

std::string_view Server::reason(int code) {
  switch (code) {
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 431: return "Request Header Fields Too Large";
    default: return "OK";
  }
}

std::string Server::head(const Reply& reply) {
  std::string out;
  out.reserve(160 + reply.type.size());
  out += "HTTP/1.1 ";
  out += formatInt(reply.code);
  out += ' ';
  out += reason(reply.code);
  out += "\r\nContent-Type: ";
  out += reply.type;
  out += "\r\nContent-Length: ";
  // The file's size takes precedence over the body's, since the client counts on exactly this many
  // bytes.
  out += formatInt(int64_t(reply.file ? reply.file->size() : reply.body.size()));
  out += "\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\nConnection: close\r\n\r\n";
  return out;
}

}  // namespace vd::companion
