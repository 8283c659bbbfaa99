/*
 * Decides whether a framed request may go on. Server::refusal checks the Host first for every
 * request, then lets page requests through on their method alone. API requests must also pass the
 * Origin check and carry the marker header, except for a slide picture fetched by an own page.
 */
#include "common/Marker.h"
#include "common/Numbers.h"
#include "common/Text.h"
#include "companion/server/Server.h"

namespace vd::companion {

namespace {

Server::Reply refuse(int code, const char* message) {
  return Server::json(code, {{"ok", false}, {"msg", message}});
}

// The slide picture may be fetched without the marker by the companion's own pages, which the
// browser identifies by Sec-Fetch-Site, or failing that by the Referer.
bool fromOwnPage(const Request& request, const std::string& port) {
  // When this header is present it decides alone; a matching Referer cannot overrule it.
  if (request.hasHeader("sec-fetch-site")) return lowerASCII(request.header("sec-fetch-site")) == "same-origin";
  if (!request.hasHeader("referer")) return false;
  std::string referer = lowerASCII(request.header("referer"));
  // The closing slash ends the port, so port 808 does not match "localhost:8080/".
  return startsWith(referer, "http://127.0.0.1:" + port + "/") || startsWith(referer, "http://localhost:" + port + "/");
}

}  // namespace

std::optional<Server::Reply> Server::refusal(const Request& request, uint16_t port) {
  const std::string decimal = formatInt(port);
  std::string host = lowerASCII(request.header("host"));
  // The port is part of the match: on 8080, "localhost:8080" passes, while "localhost" or a
  // missing Host is refused.
  if (host != "127.0.0.1:" + decimal && host != "localhost:" + decimal) return refuse(403, "Forbidden (host).");

  if (!startsWith(request.path, "/api/")) {
    if (request.method != "GET") return refuse(405, "Method not allowed.");
    return std::nullopt;
  }
  // A request without an Origin is not refused here, but still needs the marker below.
  if (request.hasHeader("origin")) {
    std::string origin = lowerASCII(request.header("origin"));
    if (origin != "http://127.0.0.1:" + decimal && origin != "http://localhost:" + decimal)
      return refuse(403, "Forbidden (origin).");
  }
  if (request.header("x-qivdra") == kMarkerValue) return std::nullopt;
  bool slidePicture = request.method == "GET" && request.path == "/api/slide.png";
  if (slidePicture && fromOwnPage(request, decimal)) return std::nullopt;
  return refuse(403, "Forbidden.");
}

}  // namespace vd::companion
