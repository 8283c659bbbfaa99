// The running companion's intake of links from later starts: it listens on the instance's link
// socket and hands each link to the main queue.
//
// Quitting stops the intake before anything else, so that no start is told its link arrived
// when the companion is on its way out: a start then finds nobody listening. A link read before
// the stop is already queued on the main queue, ahead of anything queued after the stop.
//
// Main thread only.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vd {
class LinkListener;
}

namespace vd::companion {

class LinkIntake {
 public:
  // Runs on the main queue with each link; the empty text stands for a reopen.
  using Handle = std::function<void(const std::string& link)>;

  static LinkIntake& shared();

  // Listens on `socket`; the sentence that says why it cannot. Problems while listening go to
  // the log.
  std::optional<std::string> listen(const std::filesystem::path& socket, Handle handle);
  // Stops taking links; the links read so far are still handed on.
  void stop();
  // Listens again after stop() on the socket given to listen(); nothing when it never listened.
  void resume();
  bool listening() const { return listener_ != nullptr; }

 private:
  std::filesystem::path socket_;
  Handle handle_;
  std::unique_ptr<LinkListener> listener_;
};

}  // namespace vd::companion
