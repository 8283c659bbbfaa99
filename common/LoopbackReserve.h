// Listeners made ahead of their servers. A server whose address must be known up front but may
// be any free port (port 0: a test switch) gets its listener here first: the system picks the
// port, the listener holds it so no other program can take it, and the first LoopbackServer of
// this process that listens on that port takes the listener over instead of binding again.
// Connections that arrive meanwhile wait in the listener's backlog.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vd {

// Makes the listener on 127.0.0.1; its port, or nothing with the system's reason in `error`.
std::optional<uint16_t> reserveLoopbackPort(std::string* error = nullptr);

// The listener kept for `port`, handed over once (the caller owns the descriptor from then on),
// or -1 when there is none.
int takeReservedListener(uint16_t port);

}  // namespace vd
