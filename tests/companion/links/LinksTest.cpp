/*
 * Follows a link through the companion: routeLink turns its text into an action, frameLink and
 * LinkFrameReader carry it over a byte stream, and a LinkListener receives it on a Unix socket.
 * The socket tests record delivered links in a fixture under a lock and compare them in order of
 * arrival. Two of them fork a child, one to connect under another user id and one to lower the
 * descriptor limit, and read its result from the exit status.
 */
#include "common/LinkFrames.h"
#include "common/LinkSocket.h"
#include "common/Sockets.h"
#include "common/Text.h"
#include "companion/links/LinkRouter.h"
#include "companion/Log.h"
#include "tests/support/CompanionFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <mutex>

namespace vd::companion {
namespace {

using Kind = LinkAction::Kind;
using ::testing::ElementsAre;

LinkAction draw(bool edit, std::string g, std::string tool) { return {Kind::startDrawing, edit, g, tool, ""}; }
LinkAction only(Kind kind) { return {kind, false, "", "", ""}; }
LinkAction note(std::string message) { return {Kind::logOnly, false, "", "", message}; }

TEST(LinkRouter, RoutesByHost) {
  // The link is 17 characters plus 200 letters. The note quotes only the first 120 characters, so
  // 103 of the letters remain and a huge link cannot flood the log.
  const std::string longUnknown = "qivdra://nowhere/" + std::string(200, 'a');
  struct Case { std::string link; LinkAction want; };
  const std::vector<Case> cases = {
      {"qivdra://draw?g=960,540,10,20,970,560&tool=pen", draw(false, "960,540,10,20,970,560", "pen")},
      {"qivdra://draw", draw(false, "", "")},
      {"qivdra://draw?g=1&g=2&tool", draw(false, "1", "")},
      {"qivdra://draw?g=1%7C2%2C3", draw(false, "1|2,3", "")},
      {"qivdra://EDIT?tool=", draw(true, "", "direct")},
      {"qivdra://edit?g=5", draw(true, "5", "direct")},
      {"qivdra://edit?tool=node", draw(true, "", "node")},
      {"qivdra://gradient?tool=pen&g=7", draw(true, "7", "gradient")},
      {"other-scheme://Window", only(Kind::showDrawWindow)},
      {"qivdra://panel", only(Kind::showSidePanel)},
      {"qivdra://status", only(Kind::showStatus)},
      {"qivdra://pane", only(Kind::openPanelPage)},
      {"qivdra://browser?x=1", only(Kind::openPanelPage)},
      {"qivdra://open", note("Started from PowerPoint - the side panel can connect now.")},
      {"qivdra:open", note("Unknown link: qivdra:open")},
      {"", note("Unknown link: ")},
      {longUnknown, note("Unknown link: " + longUnknown.substr(0, 120))},
      {"qivdra://draw?g=1 2", note("Ignored a link that is not valid: qivdra://draw?g=1 2")},
      {"qivdra://dr%zzaw", note("Ignored a link that is not valid: qivdra://dr%zzaw")},
  };
  for (const auto& c : cases) {
    LinkAction got = routeLink(c.link);
    EXPECT_EQ(got, c.want) << c.link << " -> kind " << int(got.kind) << " '" << got.geom << "' '" << got.tool
                           << "' '" << got.message << "'";
  }
}

TEST(LinkFrames, ReadsLinksInAnyPieces) {
  // A frame is the decimal length, a colon, the bytes and a comma. The empty link in the middle is
  // a frame of its own, and must come out as an empty string rather than vanish.
  const std::string stream = frameLink("qivdra://open") + frameLink("") + frameLink("qivdra://draw?g=1,2");
  EXPECT_EQ(frameLink("ab"), "2:ab,");
  // Pieces of one byte split a frame at each possible place, pieces of three straddle the frame
  // borders, and the whole stream at once makes a single feed return several links.
  for (size_t piece : {size_t(1), size_t(3), stream.size()}) {
    LinkFrameReader reader;
    std::vector<std::string> links;
    for (size_t i = 0; i < stream.size(); i += piece)
      for (auto& l : reader.feed(std::string_view(stream).substr(i, piece))) links.push_back(l);
    EXPECT_THAT(links, ElementsAre("qivdra://open", "", "qivdra://draw?g=1,2")) << piece;
    // Idle means that no frame is half read, so a stream that ends here ended cleanly.
    EXPECT_TRUE(reader.idle());
    EXPECT_FALSE(reader.failed());
  }
}

TEST(LinkFrames, RefusesMalformedFrames) {
  // A length must be plain digits without a leading zero and at most 65536, and a comma must
  // follow the bytes. "999999" fails before its colon arrives, so an endless run of digits is not
  // buffered.
  for (const std::string bad : {"x:ab,", ":ab,", "02:ab,", "2:abc", "65537:", "999999", "-1:a,"}) {
    LinkFrameReader reader;
    EXPECT_THAT(reader.feed(bad), ::testing::IsEmpty()) << bad;
    EXPECT_TRUE(reader.failed()) << bad;
    EXPECT_THAT(reader.feed("2:ab,"), ::testing::IsEmpty()) << "a failed reader stays failed";
  }
  LinkFrameReader partial;
  EXPECT_THAT(partial.feed("65536:"), ::testing::IsEmpty());
  EXPECT_FALSE(partial.failed()) << "the longest allowed link is still being read";
  EXPECT_FALSE(partial.idle());
}

// Gives each test a run folder under the fixture's home and a thread-safe record of delivered
// links. The lock is needed because the listener delivers while the test's own thread is busy
// forwarding or reading the record.
class LinkSocket : public test::CompanionTest {
 protected:
  std::filesystem::path folder() { return home->path() / "run"; }

  std::vector<std::string> received() {
    std::lock_guard lock(mutex_);
    return links_;
  }
  // The callback keeps a pointer to the fixture, so a listener that uses it must be gone before
  // the fixture is. The tests ensure this by holding the listener in a local variable.
  LinkListener::Deliver recorder() {
    return [this](std::string link) {
      std::lock_guard lock(mutex_);
      links_.push_back(std::move(link));
    };
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> links_;
};

TEST_F(LinkSocket, FirstInstanceListensAndLaterStartsForward) {
  ASSERT_EQ(prepareRuntimeFolder(folder()), std::nullopt);
  struct stat st {};
  ASSERT_EQ(stat(folder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  Instance first = Instance::claim(folder());
  ASSERT_TRUE(first.primary());
  // The first instance is still alive here, so the second claim on the same folder must lose and
  // fall back to forwarding its link.
  Instance second = Instance::claim(folder());
  EXPECT_FALSE(second.primary());
  EXPECT_TRUE(second.otherRunning());

  auto listener = LinkListener::start(first.socket(), recorder());
  ASSERT_TRUE(listener);
  EXPECT_TRUE(second.forward("qivdra://draw?g=1"));
  EXPECT_TRUE(forwardLink(first.socket(), "qivdra://open"));
  // forwardLink returns once the listener has read the link, so both are delivered now.
  EXPECT_THAT(received(), ElementsAre("qivdra://draw?g=1", "qivdra://open"));
  listener.reset();
  EXPECT_FALSE(forwardLink(first.socket(), "qivdra://open")) << "nothing listens any more";
}

TEST_F(LinkSocket, TightensALooseFolderAndRefusesAFile) {
  std::filesystem::create_directories(folder());
  ASSERT_EQ(chmod(folder().c_str(), 0755), 0);
  EXPECT_EQ(prepareRuntimeFolder(folder()), std::nullopt);
  struct stat st {};
  ASSERT_EQ(stat(folder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  auto file = home->path() / "plain";
  { FILE* f = fopen(file.c_str(), "w"); fclose(f); }
  EXPECT_NE(prepareRuntimeFolder(file), std::nullopt);
}

TEST_F(LinkSocket, RefusesLinksFromAnotherUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  // An open folder and socket, so only the peer check stands between the other user and us.
  auto open = home->path() / "open";
  std::filesystem::create_directories(open);
  // The other user has to pass through the home folder to reach the socket, so it needs the
  // execute bit for others.
  ASSERT_EQ(chmod(home->path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(open.c_str(), 0777), 0);
  auto socket = open / "links.sock";
  auto listener = LinkListener::start(socket, recorder(), [](const std::string& sentence) { log(sentence); });
  ASSERT_TRUE(listener);
  // The socket file exists only once the listener has started, so its mode can be opened up only
  // now.
  ASSERT_EQ(chmod(socket.c_str(), 0777), 0);

  pid_t child = fork();
  if (child == 0) {
    // The group goes first: once the user id is dropped, the process may no longer change its
    // group. Status 2 keeps a failed switch apart from a refused link.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    // _exit leaves without running the destructors and exit handlers copied from the parent, which
    // would otherwise clean up the test's files from the child.
    _exit(forwardLink(socket, "qivdra://status") ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_NE(WEXITSTATUS(status), 2);
  EXPECT_TRUE(forwardLink(socket, "qivdra://open")) << "our own links still arrive";
  // The child's own result is not checked beyond status 2. What proves the refusal is that its
  // link is absent here and that the log names its user id.
  EXPECT_THAT(received(), ElementsAre("qivdra://open"));
  EXPECT_THAT(logged(), ElementsAre("Refused a link from another user (user id 65534)."));
}

TEST_F(LinkSocket, KeepsListeningThroughADescriptorShortage) {
  ASSERT_EQ(prepareRuntimeFolder(folder()), std::nullopt);
  const auto socket = folder() / "links.sock";
  // In a child, so that the descriptor limit it lowers touches no other test.
  pid_t child = fork();
  if (child == 0) {
    // The listener starts after the fork, because a child inherits only the thread that called
    // fork.
    auto listener = LinkListener::start(socket, recorder());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socket.c_str());
    // Bounds the wait in delivered: if the listener never closes the connection, recv returns -1
    // after five seconds and the child exits with 1 instead of hanging.
    constexpr timeval kWait{5, 0};
    // Works on a socket made beforehand, because none can be created under the lowered limit.
    // Shutting down the write side tells the listener that no more frames follow.
    auto send = [&](int fd, std::string_view link) {
      return ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &kWait, sizeof kWait) == 0 &&
             ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
             sendAll(fd, frameLink(link)) && ::shutdown(fd, SHUT_WR) == 0;
    };
    // The listener closes a connection once it has read its link.
    auto delivered = [](int fd) {
      char byte;
      return ::recv(fd, &byte, 1, 0) == 0;
    };
    // Both sockets are made before the limit drops; descriptors that are already open keep working
    // under it.
    int first = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int second = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The sanitizer's first check of a virtual call on the clock probes memory through a pipe:
    // make that call while descriptors can still be made.
    Clock::current().sleepFor(Clock::Duration::zero());
    rlimit limit{};
    if (!listener || first < 0 || second < 0 || getrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(2);
    // No new descriptor from here on, so the listener's accept fails for want of one (at the
    // latest after the first link, if it was already waiting in accept with one in hand).
    rlimit none = limit;
    // Only the soft limit drops. The hard limit stays, so the old value can be restored below
    // without privileges.
    none.rlim_cur = 0;
    if (setrlimit(RLIMIT_NOFILE, &none) != 0 || !send(first, "qivdra://open")) _exit(2);
    // A listener that keeps going waits out the shortage on the clock.
    for (int i = 0; i < 5000 && clock->elapsed() == Clock::Duration::zero(); ++i) usleep(1000);
    // The loop gives the listener up to 5000 * 1 ms of real time. The test clock moves only when
    // something sleeps on it, and the earlier sleep of zero left it at zero, so any elapsed time
    // shows that the listener is waiting to retry.
    if (clock->elapsed() == Clock::Duration::zero()) _exit(3);
    // With descriptors available again, the second link shows that the listener still accepts, and
    // the first that the connection left waiting was not dropped.
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0 || !send(second, "qivdra://status")) _exit(2);
    if (!delivered(first) || !delivered(second)) _exit(1);
    _exit(received() == std::vector<std::string>{"qivdra://open", "qivdra://status"} ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: a link was lost; 2: the set-up failed; 3: the listener stopped";
}

}  // namespace
}  // namespace vd::companion
