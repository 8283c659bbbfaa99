#include "common/Defaults.h"
#include "document/base/Settings.h"
#include "document/dialogs/Dialogs.h"

namespace vd::files {

std::optional<std::filesystem::path> Dialogs::lastDir() {
  auto bytes = Defaults::forProgram(settings().bundleID).path("lastDir");
  if (!bytes || bytes->empty()) return std::nullopt;
  return std::filesystem::path(*bytes);
}

// Kept with the folder's bytes, so that a folder whose name is not UTF-8 is found again.
void Dialogs::setLastDir(const std::optional<std::filesystem::path>& folder) {
  Defaults::forProgram(settings().bundleID)
      .setPath("lastDir", folder ? std::optional<std::string>(folder->string()) : std::nullopt);
}

}  // namespace vd::files
