// The Korvel edition's bridge: the page's "/api/" requests go to the companion and its answers
// come back unchanged, or a message the page shows when the companion cannot be reached.
//
// What is forwarded: the method (an HTTP token), the path (no "." or ".." segment, no CR, LF or
// NUL; re-encoded), the query items, the marker header, and for POST alone the body and its
// Content-Type. Nothing else of the page's request is passed on. Blocks the calling thread
// (the server's queue) for up to the ping, a start of the companion and 95 s.
#pragma once

#include "document/base/Settings.h"
#include "document/bridge/CompanionHttp.h"
#include "document/server/Server.h"

#include <optional>
#include <string>

namespace vd::files::Bridge {

struct Forwarded {
  int status = 200;
  std::string body;
  std::string type = "application/json";
};

// Placing requests ask PowerPoint for work: /api/insert and every path under /api/slide.
bool isPlacing(const std::string& path);

// The companion call for a request; nothing when the request may not be forwarded.
std::optional<CompanionCall> forwardCall(const Settings& s, const Server::Request& request);

// The companion's status, body and content type, or a message answer.
Forwarded forward(const Server::Request& request);

// Never on Linux: there is no PowerPoint here.
bool powerPointInstalled();

}  // namespace vd::files::Bridge
