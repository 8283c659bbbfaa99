#include "companion/layer/Overlay.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace vd::companion {

namespace {

std::atomic<Overlay*> gLayer{nullptr};

}  // namespace

Overlay& Overlay::shared() {
  if (Overlay* layer = gLayer) return *layer;
  static ClosedOverlay closed;
  return closed;
}

void Overlay::install(std::shared_ptr<Overlay> layer) {
  // Every installed layer lives as long as the process, so a caller's reference never dangles.
  static std::mutex mutex;
  static auto* kept = new std::vector<std::shared_ptr<Overlay>>;
  std::lock_guard lock(mutex);
  kept->push_back(layer);
  gLayer = layer.get();
}

}  // namespace vd::companion
