// Whether this user's companion runs: the standard edition's idle rule stays while it does. On
// Linux a program is known by its process: one run by this user (whoever else may run a
// companion), running the companion's program, and holding the socket that listens on the port
// this program talks to the companion on (a companion of a test, on another port, is not this
// program's).
//
// The reading of /proc is kept apart from the rules, so that tables of cases test the rules. The
// probe is cheap enough for the 20-second tick: it looks at processes only when a socket of this
// user listens on the port, and at their sockets only for this user's companion program.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vd::files {

// A TCP socket in the listening state, as a line of /proc/net/tcp gives it.
struct TcpListener {
  uint16_t port = 0;
  uid_t owner = 0;
  uint64_t inode = 0;
};

// The listening sockets of a /proc/net/tcp text; lines of other states or that do not read are
// left out.
std::vector<TcpListener> tcpListeners(std::string_view table);

// What the probe reads of one process.
struct ProcessFacts {
  uid_t owner = 0;                 // its effective user (the owner of its /proc folder)
  std::string program;             // the last part of its executable's path
  std::vector<uint64_t> sockets;   // the inodes of the sockets it holds
};

// The program a /proc/<pid>/exe link names: its last part, without the mark of a replaced file.
std::string programOf(std::string_view exeLink);

// Whether the process is `me`'s companion: run by `me`, running `program`, and holding a socket
// that `me` listens with on `port`.
bool isOwnCompanion(const ProcessFacts& process, uid_t me, std::string_view program,
                    const std::vector<TcpListener>& listeners, uint16_t port);

// Reads /proc: whether a process of this user runs `program` and listens on 127.0.0.1:`port`.
bool companionRunning(std::string_view program, uint16_t port);

}  // namespace vd::files
