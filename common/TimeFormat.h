// Local-time stamps written without the locale: "yyyy-MM-dd HH:mm:ss", "HH:mm:ss" and ISO 8601.
#pragma once

#include "common/Clock.h"

#include <string>

namespace vd {

std::string stampDateTime(Clock::WallTime t);   // 2024-05-01 09:30:12 (local time)
std::string stampTime(Clock::WallTime t);       // 09:30:12 (local time)
std::string stampISO8601(Clock::WallTime t);    // 2024-05-01T07:30:12Z (UTC)

}  // namespace vd
