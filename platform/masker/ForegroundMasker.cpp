#include "platform/masker/ForegroundMasker.h"

#include <mutex>

namespace vd::platform {

namespace {
std::mutex mutex;
std::shared_ptr<ForegroundMasker>& installed() {
  static auto* masker = new std::shared_ptr<ForegroundMasker>(std::make_shared<OpenCvForegroundMasker>());
  return *masker;
}
}  // namespace

std::shared_ptr<ForegroundMasker> ForegroundMasker::current() {
  std::lock_guard guard(mutex);
  return installed();
}

void ForegroundMasker::install(std::shared_ptr<ForegroundMasker> masker) {
  std::lock_guard guard(mutex);
  installed() = masker ? std::move(masker) : std::make_shared<OpenCvForegroundMasker>();
}

}  // namespace vd::platform
