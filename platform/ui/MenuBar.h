// The program's menu bar, handed to the window host as data. The host shows it and reports the
// action of the item the user chose, by the item's mouse click or its key equivalent.
//
// Before a menu opens and before a key equivalent fires, the host asks the program whether each
// action is enabled now (validation); a disabled item shows greyed and its key equivalent does
// nothing, so the key goes on to the window's page.
//
// X11 has no global menu bar: the GTK host shows the bar at the top of each window it is shown
// in (showMenuBar) and the key equivalents work only while one of those windows has the
// keyboard focus. They win over the page's own shortcuts, as a menu bar's do. The headless host
// records the bar and lets a test choose an item. Main thread only.
//
// A submenu marked filledOnOpen (a list of recent files) is filled by the program before the
// menus open: the GTK host asks on a click on the bar or F10, the headless host when a test opens
// it.
//
// The menu marked listsWindows (Window) ends with the program's open windows, which the program
// keeps current with setWindowsList as windows open, close, are retitled or come to the front:
// the window in front shows a radio mark, and choosing one reports its action as any item's.
#pragma once

#include "platform/ui/KeyEquivalent.h"

#include <functional>
#include <string>
#include <vector>

namespace vd::platform {

class WebWindow;

struct MenuItem {
  std::string title;               // empty: a separator (nothing else counts)
  std::string action;              // what the chosen callback receives; empty with a submenu
  KeyEquivalent key;               // command-only default; an empty key means none
  bool enabled = true;             // false: disabled whatever validation says
  std::vector<MenuItem> submenu;   // an item with a submenu opens it and has no action
  bool filledOnOpen = false;       // the submenu comes from MenuHandlers::fill, not from here

  bool isSeparator() const { return title.empty(); }
};

struct Menu {
  std::string title;
  std::vector<MenuItem> items;
  bool listsWindows = false;  // the windows list follows the items, after a separator
};

using MenuBar = std::vector<Menu>;

// One open window as the windows list shows it.
struct ListedWindow {
  std::string title;   // as shown, taken as it stands (no mnemonics)
  std::string action;  // what MenuHandlers::chosen receives when the user chooses it
  bool front = false;  // the window in front: marked

  bool operator==(const ListedWindow&) const = default;
};

struct MenuHandlers {
  // The action of the chosen item; runs only for an enabled item.
  std::function<void(const std::string& action)> chosen;
  // Whether `action` is enabled now; null enables every item that is enabled in the data.
  std::function<bool(const std::string& action)> validate;
  // The items of the filledOnOpen submenu titled `title` now; their key equivalents are not
  // used. Null leaves such submenus empty. It must not replace the menu bar.
  std::function<std::vector<MenuItem>(const std::string& title)> fill;

  // Whether `item` can be chosen now: an item with an action, enabled in the data and by
  // validation.
  bool enables(const MenuItem& item) const {
    return !item.isSeparator() && !item.action.empty() && item.enabled && (!validate || validate(item.action));
  }
};

class MenuHost {
 public:
  virtual ~MenuHost() = default;
  // Replaces the program's menu bar (in the windows that show it too).
  virtual void setMenuBar(MenuBar bar, MenuHandlers handlers) = 0;
  // Shows the menu bar in `window` and makes its key equivalents work there.
  virtual void showMenuBar(WebWindow& window) = 0;
  // Replaces the windows list of the menu that lists windows; kept across setMenuBar.
  virtual void setWindowsList(std::vector<ListedWindow> windows) = 0;
};

}  // namespace vd::platform
