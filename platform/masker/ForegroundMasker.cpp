#include "platform/masker/ForegroundMasker.h"

#include "platform/Modules.h"

#include <mutex>

namespace vd::platform {

namespace {

// Loads OpenCV's masker on its first cut-out and hands every cut-out to it.
class ModuleMasker final : public ForegroundMasker {
 public:
  MaskOutcome cutOut(const MaskImage& picture) override {
    std::call_once(loaded_, [this] {
      auto module = loadModule(kMaskerModule, kMaskerFactory);
      if (module.entry) reinterpret_cast<MaskerFactory>(module.entry)(&masker_);
      else problem_ = "the cut-out module cannot be loaded: " + module.problem;
    });
    if (!masker_) return {std::nullopt, false, problem_};
    return masker_->cutOut(picture);
  }

 private:
  std::once_flag loaded_;
  std::shared_ptr<ForegroundMasker> masker_;
  std::string problem_;
};

std::mutex mutex;
std::shared_ptr<ForegroundMasker>& installed() {
  static auto* masker = new std::shared_ptr<ForegroundMasker>(std::make_shared<ModuleMasker>());
  return *masker;
}

}  // namespace

std::shared_ptr<ForegroundMasker> ForegroundMasker::current() {
  std::lock_guard guard(mutex);
  return installed();
}

void ForegroundMasker::install(std::shared_ptr<ForegroundMasker> masker) {
  std::lock_guard guard(mutex);
  installed() = masker ? std::move(masker) : std::make_shared<ModuleMasker>();
}

}  // namespace vd::platform
