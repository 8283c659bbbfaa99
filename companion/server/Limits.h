// What one request to the companion's server may make it spend. The shared budgets (JSON depth
// and size, connections, links) are in common/Limits.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vd::companion::limits {

// The header block, request line included: without its end after this many bytes, 431.
inline constexpr size_t kMaxHead = 65536;
// The request line with its query: longer, 414.
inline constexpr size_t kMaxRequestLine = 8192;
// The largest body of any request (a drawing placed with its pictures).
inline constexpr uint64_t kMaxBody = 67108864;
// The body of every other route: a few keys of JSON.
inline constexpr uint64_t kMaxSmallBody = 1 << 20;
// Page files have no size limit: they are sent from their descriptor as the client reads them,
// so their size costs no memory, and a client that stops reading makes way for new connections.

// The largest body a request to `path` may carry (413 above it), checked against the
// Content-Length before any of the body is kept.
constexpr uint64_t maxBody(std::string_view method, std::string_view path) {
  if (method == "POST" && (path == "/api/insert" || path == "/api/cmd")) return kMaxBody;
  return kMaxSmallBody;
}

}  // namespace vd::companion::limits
