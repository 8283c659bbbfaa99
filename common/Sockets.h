// Small helpers for stream sockets.
#pragma once

#include <string_view>

namespace vd {

// Sends every byte (blocking socket), going on after interruptions; false when the peer refused
// them (reset or closed). Never raises SIGPIPE.
bool sendAll(int fd, std::string_view bytes);

}  // namespace vd
