#include "companion/server/Server.h"

namespace vd::companion {

Server::Reply Server::api(const Request& request) {
  return json(404, {{"ok", false}, {"msg", "Unknown request: " + request.method + " " + request.path}});
}

}  // namespace vd::companion
