#include "companion/Menus.h"

namespace vd::companion {

std::vector<Menu> mainMenu() {
  const MenuItem separator{};
  return {
      {"Velk Dravo", {{"Hide Velk Dravo", "hide:", "h"}, separator, {"Quit Velk Dravo", "terminate:", "q"}}},
      {"Edit",
       {{"Undo", "undo:", "z"},
        separator,
        {"Cut", "cut:", "x"},
        {"Copy", "copy:", "c"},
        {"Paste", "paste:", "v"},
        {"Select All", "selectAll:", "a"}}},
  };
}

}  // namespace vd::companion
