#include "companion/links/LinkIntake.h"

#include "common/LinkSocket.h"
#include "common/MainQueue.h"
#include "companion/Log.h"

namespace vd::companion {

LinkIntake& LinkIntake::shared() {
  static auto* intake = new LinkIntake;
  return *intake;
}

std::optional<std::string> LinkIntake::listen(const std::filesystem::path& socket, Handle handle) {
  stop();
  socket_ = socket;
  handle_ = std::move(handle);
  std::string problem;
  listener_ = LinkListener::start(
      socket_,
      [handle = handle_](std::string link) {
        MainQueue::async([handle, link = std::move(link)] {
          if (handle) handle(link);
        });
      },
      [](const std::string& sentence) { log(sentence); }, &problem);
  if (!listener_) return problem;
  return std::nullopt;
}

void LinkIntake::stop() {
  if (!listener_) return;
  listener_->stop();
  listener_.reset();
}

void LinkIntake::resume() {
  if (listener_ || socket_.empty()) return;
  if (auto problem = listen(socket_, handle_)) log("Links from later starts cannot reach this instance: " + *problem);
}

}  // namespace vd::companion
