// The companion's user defaults store ("axAskedFor", "nudge").
#pragma once

#include "common/Defaults.h"

namespace vd::companion {

inline constexpr const char* kBundleID = "com.orsolan.velkdravo";

inline Defaults& userDefaults() { return Defaults::forProgram(kBundleID); }

}  // namespace vd::companion
