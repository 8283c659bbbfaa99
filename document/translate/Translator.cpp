/*
 * Keeps one process-wide translator under a mutex; `current` hands out a shared pointer, so a
 * translator replaced in mid-call lives until its caller lets go.
 */
#include "document/translate/Translator.h"

#include <mutex>

namespace vd::files {

namespace {

std::mutex gLock;

std::shared_ptr<Translator>& installed() {
  // Never freed, so background work still finds it during exit.
  static auto* translator = new std::shared_ptr<Translator>(std::make_shared<AbsentTranslator>());
  return *translator;
}

}  // namespace

std::shared_ptr<Translator> Translator::current() {
  std::lock_guard guard(gLock);
  return installed();
}

void Translator::install(std::shared_ptr<Translator> translator) {
  std::lock_guard guard(gLock);
  installed() = translator ? std::move(translator) : std::make_shared<AbsentTranslator>();
}

}  // namespace vd::files
