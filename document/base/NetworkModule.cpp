/*
 * Hands out the network module's call table through the platform's module loader.
 */
#include "document/base/NetworkModule.h"

#include "platform/Modules.h"

namespace vd::files {

const NetworkCalls* network() { return platform::moduleCalls<NetworkCalls>(kNetworkModule, kNetworkEntry); }

}  // namespace vd::files
