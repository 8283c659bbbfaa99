// The folder of the pages the companion's server serves.
#pragma once

#include "common/Resources.h"

#include <filesystem>
#include <optional>
#include <string>

namespace vd::companion {

// QIVDRA_WEB when set and not empty, else "web" in the companion's resources.
std::filesystem::path webFolder(const std::optional<std::string>& qivdraWeb, const Bundle& bundle);

}  // namespace vd::companion
