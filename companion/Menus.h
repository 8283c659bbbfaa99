// The companion's main menu as data. Linux has no global menu bar for it, so nothing shows it;
// the Edit items name the standard editing commands its web views and text fields answer.
#pragma once

#include <string>
#include <vector>

namespace vd::companion {

struct MenuItem {
  std::string title;    // empty for a separator
  std::string action;   // the command sent to the first responder
  std::string key;      // with Command
};

struct Menu {
  std::string title;
  std::vector<MenuItem> items;
};

std::vector<Menu> mainMenu();

}  // namespace vd::companion
