#include "common/ResolvedPath.h"

namespace vd {

namespace fs = std::filesystem;

fs::path resolvedPath(const fs::path& path, const fs::path& cwd) {
  const fs::path absolute = path.is_absolute() ? path : cwd / path;
  fs::path existing = absolute.root_path();
  fs::path rest;
  for (const auto& part : absolute.relative_path()) {
    if (part.empty() || part == ".") continue;
    std::error_code ec;
    // The system follows each link as it goes: "link/.." exists when link's target has a parent.
    if (rest.empty() && fs::exists(existing / part, ec)) existing /= part;
    else rest /= part;
  }
  std::error_code ec;
  fs::path resolved = fs::canonical(existing, ec);
  // Gone between the two looks: the leading part stays as it was found.
  if (ec) resolved = existing;
  return rest.empty() ? resolved : resolved / rest;
}

}  // namespace vd
