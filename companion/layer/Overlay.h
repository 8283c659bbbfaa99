// The drawing layer over PowerPoint's slide: one shared object for the whole process.
#pragma once

#include <atomic>

namespace vd::companion {

class Overlay {
 public:
  static Overlay& shared() {
    static auto* overlay = new Overlay;
    return *overlay;
  }

  // Whether the layer is open now. Written on the main thread; atomic so a read from another
  // thread never tears.
  bool isOpen() const { return open_; }

 private:
  Overlay() = default;
  std::atomic<bool> open_{false};
};

}  // namespace vd::companion
