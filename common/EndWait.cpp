#include "common/EndWait.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <new>

namespace vd {

EndWait& EndWait::process() {
  static auto* wait = new EndWait;
  return *wait;
}

EndWait::Hold EndWait::hold() {
  {
    std::lock_guard guard(lock_);
    if (closed_) return Hold();
    ++holds_;
  }
  // The last copy gives the hold back; so does a failure to make the first.
  return Hold(std::shared_ptr<void>(static_cast<void*>(this), [](void* owner) {
    static_cast<EndWait*>(owner)->released();
  }));
}

void EndWait::released() {
  {
    std::lock_guard guard(lock_);
    --holds_;
  }
  changed_.notify_all();
}

int EndWait::createTemporary(const std::filesystem::path& temporary) {
  // Made under the lock: once finish() has removed what is on record, no temporary file can
  // appear after it.
  std::lock_guard guard(lock_);
  if (closed_) {
    errno = ECANCELED;
    return -1;
  }
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  try {
    temporaries_.insert(temporary);
  } catch (const std::bad_alloc&) {
    // A file the end would not know of must not exist.
    ::close(fd);
    ::unlink(temporary.c_str());
    errno = ENOMEM;
    return -1;
  }
  return fd;
}

void EndWait::releaseTemporary(const std::filesystem::path& temporary) {
  {
    std::lock_guard guard(lock_);
    temporaries_.erase(temporary);
  }
  changed_.notify_all();
}

bool EndWait::finish(Clock::Duration bound) {
  std::unique_lock guard(lock_);
  if (closed_) return idle();
  Clock& clock = Clock::current();
  const bool done = clock.waitUntil(guard, changed_, clock.now() + bound, [this] { return idle(); });
  closed_ = true;
  // A writer still under way finds its file gone: its rename fails and the old file stays whole.
  for (const auto& temporary : temporaries_) ::unlink(temporary.c_str());
  temporaries_.clear();
  return done;
}

}  // namespace vd
