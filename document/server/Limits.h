// What one request to the document program's server may make it spend. The shared budgets (JSON
// depth and size, connections, links) are in common/Limits.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vd::files::limits {

// The header block, request line included: without its end after this many bytes, 431.
inline constexpr size_t kMaxHead = 65536;
// The request line with its query: longer, 414.
inline constexpr size_t kMaxRequestLine = 8192;
// Requests passed on to the companion carry at most what its server takes.
inline constexpr uint64_t kMaxBridgeBody = 67108864;
// The body of every route that takes no file: a few keys of JSON.
inline constexpr uint64_t kMaxSmallBody = 1 << 20;
// Page files have no size limit: they are sent from their descriptor as the client reads them,
// so their size costs no memory, and a client that stops reading makes way for new connections.

// The largest body a request may carry (413 above it), checked against its Content-Length before
// any of the body is kept. Routes that take a whole file take its base64 text, a third larger
// than the largest file the program reads (`largestFile`, MAX_BYTES), with room for the other keys.
constexpr uint64_t maxBody(std::string_view method, std::string_view path, uint64_t largestFile) {
  if (method == "POST" && (path == "/save" || path == "/ai/upscale" || path == "/ai/cutout"))
    return largestFile / 3 * 4 + 4 + kMaxSmallBody;
  if (path.substr(0, 5) == "/api/") return kMaxBridgeBody;
  return kMaxSmallBody;
}

}  // namespace vd::files::limits
