// The budgets both programs share for what outside input may make them spend. Each program's
// own request limits are in its server folder (companion/server/Limits.h,
// document/server/Limits.h).
#pragma once

#include <cstddef>

namespace vd {

// JSON from outside (request bodies, files, helper programs) is read only within these: the
// library's reader, writer and copies recurse once per level, and every value is an allocation
// of its own, so a small text of brackets or numbers could otherwise exhaust the stack or
// memory. Checked on the text before any value is built (common/JsonLimits.h).
inline constexpr size_t kMaxJsonDepth = 256;
inline constexpr size_t kMaxJsonValues = size_t(1) << 20;

// Connections one loopback server holds at once. The cap is lowered to half the process's
// descriptor limit, so the other half stays for files, pipes and the link socket; when it is
// reached the oldest connection still sending its request is closed to make room, so a fresh
// request (a /ping) is always answered.
inline constexpr size_t kMaxConnections = 512;
// Descriptors kept for the rest of the program whatever the limit.
inline constexpr size_t kMinSpareDescriptors = 64;
// Bytes of requests one server holds before they are answered, over all its connections; past
// it the oldest connection still sending is closed. Above the largest single request either
// program takes (a file of 80 MiB as base64).
inline constexpr unsigned long long kMaxBufferedRequestBytes = 192ull << 20;
// Bytes of answers one server holds in memory while their clients take them, over all its
// connections; past it the answers whose clients have stopped taking them are reset, the one
// waiting longest first. A single answer larger than this is still sent whole.
inline constexpr unsigned long long kMaxHeldAnswerBytes = 128ull << 20;

// Longer links are refused by the link reader (a link is a URL, far below this).
inline constexpr size_t kMaxLinkBytes = 64 * 1024;
// Links handed over by later starts that wait for their turn; the listener stops reading more
// until one has been handled, so a burst of links holds at most this many in memory.
inline constexpr size_t kMaxPendingLinks = 64;

}  // namespace vd
