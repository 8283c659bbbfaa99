/*
 * Checks how the companion is recognised on Linux by joining two facts: which sockets listen, read
 * from the kernel's TCP table, and which process holds them. The parser and the decision are
 * tested on fixed data first. The last test then runs the whole search against a real socket of
 * this process.
 */
#include "document/app/CompanionProcess.h"

#include "tests/support/LoopbackClient.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

namespace vd::files {
namespace {

TEST(CompanionProcess, ReadsTheListenersOfTheTcpTable) {
  // Ports are hexadecimal: 0F47 is 3911 and 0F48 is 3912. State 0A marks a listener, so row 1, an
  // open connection, is left out. Row 3 has an unreadable port and row 4 ends before the owner and
  // inode; both are skipped without losing the good rows.
  const std::string table =
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
      "   0: 0100007F:0F47 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 4145 1 0 100 0\n"
      "   1: 0100007F:0F47 0100007F:C350 01 00000000:00000000 00:00000000 00000000  1000        0 4146 1 0\n"
      "   2: 00000000:0F48 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 77 1 0\n"
      "   3: 0100007F:zz 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 78 1 0\n"
      "   4: 0100007F:0F49 00000000:0000 0A\n";
  auto listeners = tcpListeners(table);
  ASSERT_EQ(listeners.size(), 2u);
  EXPECT_EQ(listeners[0].port, 3911);
  EXPECT_EQ(listeners[0].owner, 1000u);
  EXPECT_EQ(listeners[0].inode, 4145u);
  EXPECT_EQ(listeners[1].port, 3912);
  EXPECT_EQ(listeners[1].owner, 0u);
  EXPECT_EQ(listeners[1].inode, 77u);
}

// The first case fits and each later one breaks a single condition, so a dropped check shows up as
// one failing line. The listener's inode, 4145, must be among the sockets of the process. The
// program name must match in full: velkdravo.files only begins like it.
TEST(CompanionProcess, OnlyThisUsersCompanionOnThePortCounts) {
  const uid_t me = 1000;
  const ProcessFacts companion{me, "velkdravo", {5, 4145}};
  const std::vector<TcpListener> listening = {{3911, me, 4145}};
  struct Case {
    const char* what;
    ProcessFacts process;
    std::vector<TcpListener> listeners;
    bool counts;
  };
  const Case cases[] = {
      {"this user's companion", companion, listening, true},
      {"another user's companion", {1001, "velkdravo", {5, 4145}}, listening, false},
      {"another program", {me, "velkdravo.files", {5, 4145}}, listening, false},
      {"a companion that does not hold the listener", {me, "velkdravo", {5}}, listening, false},
      {"a companion on another port", companion, {{3999, me, 4145}}, false},
      {"a listener of another user", companion, {{3911, 0, 4145}}, false},
      {"nothing listens", companion, {}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(isOwnCompanion(c.process, me, "velkdravo", c.listeners, 3911), c.counts) << c.what;
}

// Linux adds " (deleted)" to the link once the file of a running program is gone, for instance
// after an update. Such a process still has to be recognised.
TEST(CompanionProcess, ProgramOfAnExecutableLink) {
  EXPECT_EQ(programOf("/usr/bin/velkdravo"), "velkdravo");
  EXPECT_EQ(programOf("/opt/vd/bin/velkdravo (deleted)"), "velkdravo");
  EXPECT_EQ(programOf("/opt/vd/bin/velkdravo.files"), "velkdravo.files");
  EXPECT_EQ(programOf(""), "");
}

// This test process stands in for the companion: found by its program and the port it listens
// on, and not on a port it only holds, nor under another name, nor once it stops listening.
TEST(CompanionProcess, FindsThisProcessListeningOnItsPort) {
  const std::string self = programOf(std::filesystem::read_symlink("/proc/self/exe").string());
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The port stays zero, so the kernel picks a free one at bind. getsockname then reads back which
  // it was.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  socklen_t length = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  const uint16_t port = ntohs(address.sin_port);
  // Kept in scope so its port stays taken while the search runs.
  test::ClosedPort heldOnly;

  EXPECT_TRUE(companionRunning(self, port));
  EXPECT_FALSE(companionRunning(self, heldOnly.port()));
  EXPECT_FALSE(companionRunning("velkdravo", port));
  ::close(listener);
  EXPECT_FALSE(companionRunning(self, port));
}

}  // namespace
}  // namespace vd::files
