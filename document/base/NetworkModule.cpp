#include "document/base/NetworkModule.h"

#include "platform/Modules.h"

#include <mutex>

namespace vd::files {

const NetworkCalls* network() {
  static std::once_flag once;
  static const NetworkCalls* loaded = nullptr;
  std::call_once(once, [] {
    auto module = platform::loadModule(kNetworkModule, kNetworkEntry);
    if (module.entry) loaded = reinterpret_cast<NetworkEntry>(module.entry)();
  });
  return loaded;
}

}  // namespace vd::files
