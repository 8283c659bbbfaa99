/*
 * Turns the open windows into menu entries, comparing each with all the others to lengthen a title
 * only as far as its namesakes require.
 */
#include "document/menus/WindowsMenu.h"

#include <algorithm>

namespace vd::files {

namespace fs = std::filesystem;

namespace {

// The folder of a window's file; empty for a drawing without a file ("/" + its name).
fs::path folderOf(const OpenWindow& window) {
  const fs::path folder = window.file.parent_path();
  // The parent of "/Photo.png" is "/", which has no filename, so a file directly in the root
  // counts as folderless too.
  return folder.has_filename() ? folder : fs::path();
}

}  // namespace

std::vector<platform::ListedWindow> windowsMenuList(const std::vector<OpenWindow>& windows) {
  std::vector<platform::ListedWindow> list;
  for (const auto& window : windows) {
    std::string title = window.title;
    const fs::path folder = folderOf(window);
    auto shares = [&](auto same) {
      // Comparing addresses skips only the window itself, so another one with equal contents still
      // counts.
      return std::any_of(windows.begin(), windows.end(),
                         [&](const OpenWindow& other) { return &other != &window && other.title == window.title && same(other); });
    };
    if (!folder.empty() && shares([](const OpenWindow&) { return true; })) {
      // With /a/Pictures/P.png and /b/Pictures/P.png open under one title, "Pictures" cannot tell
      // them apart, so each shows its whole folder path.
      const bool nameShared =
          shares([&](const OpenWindow& other) { return folderOf(other).filename() == folder.filename(); });
      title += " \u2014 " + (nameShared ? folder.string() : folder.filename().string());
    }
    list.push_back({std::move(title), std::string(kShowWindowPrefix) + window.id, window.front});
  }
  return list;
}

}  // namespace vd::files
