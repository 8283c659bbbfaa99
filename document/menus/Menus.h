// The document program's menu bar, one per edition, and what its items do.
//
// An item's action is the name of what it does: the page commands ("cmdSave", ...) reach the
// document page of the key-front document window as a word of its menu function; the program's
// own actions ("openDrawing", "newVector", ...) and the window actions ("performClose:",
// "copy:", ...) run here, and so does choosing a window of the Window menu's list of open
// windows (both editions). Linux has no counterpart of Hide, Hide Others and Show All, so the
// application menu leaves them out; the About panel is an alert with the version.
//
// Everything here runs on the main thread.
#pragma once

#include "platform/ui/MenuBar.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vd::files {

// The menu bars as data, without installing them.
platform::MenuBar standardMenuBar();
platform::MenuBar korvelMenuBar();

// The word the page command `action` sends to the page; none for any other action.
std::optional<std::string> pageWord(std::string_view action);
// The commands that act on a document only: enabled only while a document window is in front.
bool isDocumentOnly(std::string_view action);

// The title of the Korvel File menu's recent-files submenu, filled each time it opens.
inline constexpr const char* kOpenRecent = "Open Recent";
// The action of a recent file's item is this prefix followed by the file's path.
inline constexpr std::string_view kOpenRecentPrefix = "openRecent:";

class Menus {
 public:
  struct Hooks {
    // Runs the open panel: for a drawing (false) or a picture to trace (true), and opens the
    // file chosen.
    std::function<void(bool images)> pickAndOpen;
  };

  static Menus& shared();

  // Builds this edition's menu bar and installs it on the window host: the Korvel bar under
  // KORVEL, else the standard one. Called once at launch.
  void buildMenu(Hooks hooks);

  // The item with `action` was chosen (by the host, only when enabled).
  void perform(const std::string& action);
  // Whether the item with `action` can be chosen now.
  bool validateMenuItem(const std::string& action) const;
  // The items of the submenu `menu` as it opens: the recent files for Open Recent.
  std::vector<platform::MenuItem> menuNeedsUpdate(const std::string& menu) const;
  // Hands the open windows to the Window menu (whenever they change, once the bar is built).
  void listWindows();

  void openDrawing();
  void newVector();
  void imageTrace();
  void openRecent(const std::filesystem::path& file);
  void clearRecent();

 private:
  Menus() = default;
  void buildKorvelMenu();
  void install(platform::MenuBar bar);

  Hooks hooks_;
};

// The one call the application delegate makes at launch.
inline void installMenus(Menus::Hooks hooks) { Menus::shared().buildMenu(std::move(hooks)); }

}  // namespace vd::files
