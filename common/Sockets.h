// Small helpers for stream sockets.
#pragma once

#include <string_view>

namespace vd {

// Sends every byte (blocking socket), going on after interruptions; false when the peer refused
// them (reset or closed). Never raises SIGPIPE.
bool sendAll(int fd, std::string_view bytes);

// accept4 failures that belong to the connection being taken (a client that gave up, or a
// network error passed on from it), not to the listener.
bool concernsOneConnection(int error);

}  // namespace vd
