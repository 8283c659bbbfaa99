// A process-wide implementation of a seam that a host or a test may replace: the slot hands out
// shared_ptr copies under a lock, so a caller keeps a working object even while another thread
// installs a new one. Slots are created once and never destroyed.
#pragma once

#include <memory>
#include <mutex>
#include <utility>

namespace vd {

template <class T>
class Installed {
 public:
  using Factory = std::shared_ptr<T> (*)();

  // `makeDefault` builds the implementation used until one is installed, and again after null.
  explicit Installed(Factory makeDefault) : makeDefault_(makeDefault), current_(makeDefault()) {}

  std::shared_ptr<T> get() const {
    std::lock_guard lock(mutex_);
    return current_;
  }

  void install(std::shared_ptr<T> impl) {
    std::lock_guard lock(mutex_);
    current_ = impl ? std::move(impl) : makeDefault_();
  }

 private:
  Factory makeDefault_;
  mutable std::mutex mutex_;
  std::shared_ptr<T> current_;
};

}  // namespace vd
