// Random identifiers (tickets, document ids): version 4 UUIDs drawn from the kernel's random
// source through libuuid, in the standard 36-character upper-case text form. They may grant
// access to data, so they are never derived from the time or the machine.
#pragma once

#include <string>

namespace vd {

std::string newUUID();

}  // namespace vd
