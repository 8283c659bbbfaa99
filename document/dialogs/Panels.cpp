/*
 * Runs the open panel from the last used folder with a filtered list of extensions; a choice makes
 * its parent the next start folder, a cancel leaves it.
 */
#include "document/dialogs/Dialogs.h"
#include "platform/ui/UIHost.h"

namespace vd::files {

std::vector<std::string> Dialogs::types(const std::vector<std::string>& exts) {
  std::vector<std::string> known;
  for (const auto& ext : exts) {
    // The length 3 keeps the NUL in the searched set. "svg" passes, while "", "tar.gz" and "a/b"
    // are dropped.
    if (ext.empty() || ext.find_first_of(std::string_view("/.\0", 3)) != std::string::npos) continue;
    known.push_back(ext);
  }
  return known;
}

std::optional<std::filesystem::path> Dialogs::pick(const std::vector<std::string>& kinds,
                                                   const std::string& prompt) {
  platform::OpenPanelRequest request;
  request.message = prompt.empty() ? "Open a drawing in Velk Dravo" : prompt;
  request.button = "Open";
  request.extensions = types(kinds.empty() ? KINDS() : kinds);
  request.startFolder = lastDir();
  auto chosen = platform::UIHost::current()->runOpenPanel(request);
  if (chosen) setLastDir(chosen->parent_path());
  return chosen;
}

}  // namespace vd::files
