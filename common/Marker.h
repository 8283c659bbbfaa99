// The marker header that every request from our own programs and pages carries to the
// companion. The companion's access rule checks it on /api/ requests; a page on another site
// cannot send it without a preflight the companion never grants.
#pragma once

#include <string_view>

namespace vd {

inline constexpr std::string_view kMarkerHeader = "X-Qivdra";
inline constexpr std::string_view kMarkerValue = "1";

}  // namespace vd
