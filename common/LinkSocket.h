// Links from later starts of a program (the companion, the document programs): the first
// instance claims the per-user instance lock and listens on a Unix socket in a private (0700)
// folder; a later start finds the lock taken, sends its links to that socket and exits. This
// stands in for the system delivering a link to the running application. A later start without
// a link sends the empty text, which stands for the system reopening the running application.
//
// Only the user who runs the program may hand it links: the folder is private, and the listener
// checks every peer's user id (SO_PEERCRED) and refuses other users.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace vd {

// Creates the folder (0700, parents as needed) or tightens its mode; a problem sentence when it
// is not a folder owned by this user.
std::optional<std::string> prepareRuntimeFolder(const std::filesystem::path& folder);

// Accepts connections on a thread of its own and hands each link to `deliver` (on that thread).
// Refused peers and a listener that has to give up are told to `report` as a sentence for the
// program's log.
class LinkListener {
 public:
  using Deliver = std::function<void(std::string link)>;
  using Report = std::function<void(const std::string& sentence)>;

  // Binds the socket (replacing a stale one); nothing when it cannot listen (`problem` says why).
  static std::unique_ptr<LinkListener> start(const std::filesystem::path& socket, Deliver deliver,
                                             Report report = nullptr, std::string* problem = nullptr);
  // Stops accepting, waits for the thread and removes the socket, so that a later start finds
  // nobody listening. A link being read when it is called is still delivered. Not from `deliver`.
  void stop();
  ~LinkListener();

 private:
  LinkListener(int fd, std::filesystem::path socket, Deliver deliver, Report report);
  void acceptLoop();
  void serve(int connection);
  void tell(const std::string& sentence) const;

  int fd_;
  std::filesystem::path socket_;
  Deliver deliver_;
  Report report_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// Sends one link to the listener and waits until the listener has read it. False when nothing
// listens there.
bool forwardLink(const std::filesystem::path& socket, std::string_view link);

// The running instance of this user, found through its lock file in `folder` (one folder per
// program).
class Instance {
 public:
  // No instance lock at all (the folder could not be used): neither primary nor another running.
  Instance() = default;
  // Takes the lock when no other instance of this user holds it.
  static Instance claim(const std::filesystem::path& folder);

  bool primary() const { return lockFd_ >= 0; }
  // Another companion holds the lock (neither is true when the lock file cannot be used).
  bool otherRunning() const { return otherRunning_; }
  std::filesystem::path socket() const { return folder_ / "links.sock"; }
  // Sends the link to the primary instance, trying for up to 2 s while it is still starting.
  bool forward(std::string_view link) const;

 private:
  std::filesystem::path folder_;
  int lockFd_ = -1;  // held open (and locked) for the life of the process
  bool otherRunning_ = false;
};

}  // namespace vd
