/*
 * Carries links between processes of one user over a Unix socket. A file lock decides which
 * process is the first; the others connect to its socket, send one frame and wait for the
 * connection to close. The listener's thread takes one connection at a time, from accept through
 * the user check to delivery, so a slow deliver holds up later senders. The folder must exist
 * before the lock is claimed, as claim creates only the file.
 */
#include "common/LinkSocket.h"

#include "common/Clock.h"
#include "common/LinkFrames.h"
#include "common/Numbers.h"
#include "common/Sockets.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vd {

namespace fs = std::filesystem;

namespace {

// A peer that stops sending mid-link does not hold the listener longer than this.
constexpr timeval kPeerTimeout{2, 0};
constexpr auto kShortageWait = std::chrono::milliseconds(50);

std::string errorText(int code) { return std::error_code(code, std::generic_category()).message(); }

// Nothing when the path does not fit: sun_path must also hold the closing zero, so its 108 bytes
// on Linux take a path of at most 107.
std::optional<sockaddr_un> addressOf(const fs::path& socket) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& text = socket.native();
  if (text.size() >= sizeof address.sun_path) return std::nullopt;
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

}  // namespace

std::optional<std::string> prepareRuntimeFolder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder.parent_path(), ec);
  // A folder that already exists is accepted here and examined below; a failure to create the
  // parents shows up as this call's error.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return errorText(errno);
  struct stat st {};
  // lstat does not follow a symbolic link, so one in the folder's place is refused as not a
  // folder.
  if (::lstat(folder.c_str(), &st) != 0) return errorText(errno);
  if (!S_ISDIR(st.st_mode)) return folder.string() + " is not a folder";
  if (st.st_uid != ::getuid()) return folder.string() + " belongs to another user";
  if ((st.st_mode & 0777) != 0700 && ::chmod(folder.c_str(), 0700) != 0) return errorText(errno);
  return std::nullopt;
}

std::unique_ptr<LinkListener> LinkListener::start(const fs::path& socket, Deliver deliver, Report report,
                                                  std::string* problem) {
  auto fail = [problem](std::string why) -> std::unique_ptr<LinkListener> {
    if (problem) *problem = std::move(why);
    return nullptr;
  };
  auto address = addressOf(socket);
  if (!address) return fail("the socket path is too long: " + socket.string());
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail(errorText(errno));
  ::unlink(socket.c_str());
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 || ::listen(fd, 8) != 0) {
    // Saved first, because close may overwrite errno.
    int code = errno;
    ::close(fd);
    return fail(errorText(code));
  }
  std::unique_ptr<LinkListener> listener(new LinkListener(fd, socket, std::move(deliver), std::move(report)));
  // Started only once the object is complete, as the loop uses its descriptor and callbacks at
  // once.
  listener->thread_ = std::thread([l = listener.get()] { l->acceptLoop(); });
  return listener;
}

LinkListener::LinkListener(int fd, fs::path socket, Deliver deliver, Report report)
    : fd_(fd), socket_(std::move(socket)), deliver_(std::move(deliver)), report_(std::move(report)) {}

void LinkListener::stop() {
  // The flag is set before the shutdown wakes accept4, so the loop returns without a report. A
  // second call, such as the destructor's after an explicit stop, does nothing.
  if (stopping_.exchange(true)) return;
  ::shutdown(fd_, SHUT_RDWR);
  thread_.join();
  ::close(fd_);
  ::unlink(socket_.c_str());
}

LinkListener::~LinkListener() { stop(); }

void LinkListener::tell(const std::string& sentence) const {
  if (report_) report_(sentence);
}

void LinkListener::acceptLoop() {
  for (;;) {
    int connection = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection >= 0) {
      serve(connection);
      ::close(connection);
      continue;
    }
    const int error = errno;
    if (stopping_) return;
    if (concernsOneConnection(error)) continue;
    // Out of descriptors for a moment (the server's connections use them too): the link waits in
    // the backlog until one is free, instead of every later link being lost.
    if (shortOfResources(error)) {
      Clock::current().sleepFor(kShortageWait);
      continue;
    }
    tell("Links from later starts cannot reach this instance: " + errorText(error));
    return;
  }
}

void LinkListener::serve(int connection) {
  ucred peer{};
  socklen_t size = sizeof peer;
  if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::getuid()) {
    tell("Refused a link from another user (user id " + formatInt(peer.uid) + ").");
    return;
  }
  ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &kPeerTimeout, sizeof kPeerTimeout);
  LinkFrameReader reader;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Links completed ahead of a malformed frame in the same piece are still delivered, so the
    // failure is checked afterwards.
    for (auto& link : reader.feed(std::string_view(buffer, size_t(n)))) deliver_(std::move(link));
    if (reader.failed()) {
      tell("Ignored a forwarded link that was not framed as expected.");
      break;
    }
  }
}

bool forwardLink(const fs::path& socket, std::string_view link) {
  auto address = addressOf(socket);
  if (!address) return false;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool sent = ::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0 &&
              sendAll(fd, frameLink(link)) && ::shutdown(fd, SHUT_WR) == 0;
  if (sent) {
    // The listener closes its end once it has read everything: then the link is delivered.
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &kPeerTimeout, sizeof kPeerTimeout);
    char byte;
    // Only the wait matters: end of stream, an error or the two-second timeout ends it, and the
    // link counts as sent in each case.
    while (::recv(fd, &byte, 1, 0) < 0 && errno == EINTR) {
    }
  }
  ::close(fd);
  return sent;
}

Instance Instance::claim(const fs::path& folder) {
  Instance instance;
  instance.folder_ = folder;
  int fd = ::open((folder / "instance.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return instance;
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    // The lock lasts as long as this open descriptor, which the system closes even after a crash,
    // so a leftover lock file blocks nobody.
    instance.lockFd_ = fd;
  } else {
    instance.otherRunning_ = errno == EWOULDBLOCK;
    ::close(fd);
  }
  return instance;
}

bool Instance::forward(std::string_view link) const {
  constexpr auto kRetry = std::chrono::milliseconds(50);
  constexpr int kTries = 40;
  // Forty tries with 50 ms after each make the two seconds; the primary can hold the lock before
  // its socket is bound.
  for (int i = 0; i < kTries; ++i) {
    if (forwardLink(socket(), link)) return true;
    Clock::current().sleepFor(kRetry);
  }
  return false;
}

}  // namespace vd
