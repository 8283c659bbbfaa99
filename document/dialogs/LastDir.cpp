#include "common/Defaults.h"
#include "document/base/Settings.h"
#include "document/dialogs/Dialogs.h"

namespace vd::files {

std::optional<std::filesystem::path> Dialogs::lastDir() {
  auto text = Defaults::forProgram(settings().bundleID).string("lastDir");
  if (!text || text->empty()) return std::nullopt;
  return std::filesystem::path(*text);
}

void Dialogs::setLastDir(const std::optional<std::filesystem::path>& folder) {
  auto& defaults = Defaults::forProgram(settings().bundleID);
  if (folder) defaults.set("lastDir", folder->string());
  else defaults.remove("lastDir");
}

}  // namespace vd::files
