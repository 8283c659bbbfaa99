/*
 * Loads the libcurl module once for all threads and keeps the outcome, so a failed load stays null
 * for the run.
 */
#include "document/base/CurlModule.h"

#include "platform/Modules.h"

#include <mutex>

namespace vd::files {

const CurlCalls* curl() {
  static std::once_flag once;
  static const CurlCalls* loaded = nullptr;
  std::call_once(once, [] {
    auto module = platform::loadModule(kCurlModule, kCurlEntry);
    if (module.entry) loaded = reinterpret_cast<CurlEntry>(module.entry)();
  });
  return loaded;
}

}  // namespace vd::files
